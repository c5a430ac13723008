// Symbol search and decoding: against the real libdmtx on ticket pages that its own encoder
// made, and against the recording stand-in for what the real library can't show (the exact
// calls, the deadline, the mosaic switch, failures in mid-search, every object released).

#include "base/QuorvelError.h"
#include "dmtx/DataMatrixBarcode.h"
#include "support/DmtxStandIn.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/time.h>

#include <functional>
#include <ostream>

namespace {

// Options as InitDecodeOptions sets them; each test changes only the fields it studies.
TDecodeOptions Defaults()
{
    TDecodeOptions options;
    InitDecodeOptions(options);
    return options;
}

// Runs the decode and returns the error text, empty when none was raised.
QString DecodeCatching(const QImage &bitmap, QStringList &lines, TDecodeOptions options)
{
    // Only QuorvelError is caught; other exceptions, such as the std::runtime_error thrown in
    // mid-search, pass through to the caller, and lines keep whatever DecodeDataMatrix left in
    // them.
    try {
        DecodeDataMatrix(bitmap, lines, options);
    } catch (const QuorvelError &error) {
        return error.message();
    }
    return {};
}

// ============================================================================================
// The real library. No time limit anywhere: the results must not depend on the machine's load.

class DecodeReal : public testing::Test
{
protected:
    // Each real-library test loads the system libdmtx and unloads it afterwards, so no test
    // inherits a library loaded by another.
    void SetUp() override { SymbolFactory::UseSystemLibdmtx(); }
    void TearDown() override { UnloadDmtxLibrary(); }

    // A scanned card is never flat: a little noise. (On perfectly flat synthetic print the
    // library's search after the last symbol takes tens of seconds; on a scan, a second or two.)
    static QImage Ticket(const QList<TicketFactory::Symbol> &symbols, double noise = 4, int blur = 0)
    {
        TicketFactory::Design design;
        design.symbols = symbols;
        design.noise = noise;
        design.blurRadius = blur;
        return TicketFactory::draw(design);
    }
    // One symbol at (560, 240) with modules of 6 pixels, enough for the short texts these tests
    // print.
    static QImage Ticket(const QByteArray &text) { return Ticket({{text, {560, 240}, 6, 0}}); }

    // The library's own search and decode of the same prepared image, for the order of finds.
    static QStringList LibraryOrder(const QImage &page)
    {
        // Converts the page with the same BitmapToDmtxImage the decode uses and searches with no
        // timeout, so the order found is the library's own.
        const DmtxEntryPoints &api = DmtxApi();
        const DmtxPixelImage image = BitmapToDmtxImage(page);
        const DmtxDecodePtr decoder(api.dmtxDecodeCreate(image.image.get(), 1));
        QStringList found;
        // The region is declared in the loop condition: it is released at the end of each pass,
        // and the loop ends at the first search that finds nothing; a region without a message
        // adds no line.
        while (const DmtxRegionPtr region{api.dmtxRegionFindNext(decoder.get(), nullptr)}) {
            const DmtxMessagePtr message(api.dmtxDecodeMatrixRegion(decoder.get(), region.get(), DmtxUndefined));
            if (message)
                found.append(QString::fromLatin1(reinterpret_cast<const char *>(message->output)));
        }
        return found;
    }
};

TEST_F(DecodeReal, OneSymbolOnATicketGivesItsText)
{
    // The list starts with a line so the test shows that the decode replaces its content instead
    // of appending to it.
    QStringList lines{"left from the last page"};
    DecodeDataMatrix(Ticket("QV2024031500017"), lines, Defaults());
    EXPECT_EQ(lines, QStringList{"QV2024031500017"});
}

TEST_F(DecodeReal, TwoSymbolsGiveTwoLinesInTheOrderFound)
{
    const QImage page = Ticket({{"LEFT-0001", {160, 330}, 5, 0}, {"RIGHT-0002", {580, 200}, 6, 2}});
    QStringList lines;
    DecodeDataMatrix(page, lines, Defaults());
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    // Comparing as sets first gives a readable failure when a text is wrong; the next line then
    // checks only the order against the library's.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), (QSet<QString>{"LEFT-0001", "RIGHT-0002"}));
    EXPECT_EQ(lines, LibraryOrder(page));
}

TEST_F(DecodeReal, NoSymbolEmptiesTheList)
{
    QStringList lines{"old", "lines"};
    DecodeDataMatrix(Ticket(QList<TicketFactory::Symbol>{}, 6), lines, Defaults());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(DecodeReal, ZeroByteEndsTheLine)
{
    QStringList lines;
    // The length 12 is given because the literal holds a zero byte, which would otherwise end the
    // array at TK-12.
    DecodeDataMatrix(Ticket(QByteArray("TK-12\0hidden", 12)), lines, Defaults());
    EXPECT_EQ(lines, QStringList{"TK-12"});

    // The line is the same; the symbol's bytes say what it left out.
    const DecodeAnswer cut = FindDataMatrix(Ticket(QByteArray("TK-12\0hidden", 12)), Defaults());
    EXPECT_EQ(cut.lines(), QStringList{"TK-12"});
    ASSERT_EQ(cut.symbols.size(), 1);
    EXPECT_EQ(cut.symbols[0].bytes(), QByteArray("TK-12\0hidden", 12));
    EXPECT_TRUE(cut.cutAtZeroByte());
    const DecodeAnswer whole = FindDataMatrix(Ticket(QByteArray("TK-12")), Defaults());
    EXPECT_EQ(whole.lines(), QStringList{"TK-12"});
    EXPECT_FALSE(whole.cutAtZeroByte());
}

// Each symbol says where it lies: its corners surround the place it was printed, and no other.
TEST_F(DecodeReal, EachSymbolIsFoundWhereItWasPrinted)
{
    const QList<TicketFactory::Symbol> printed{{"LEFT-0001", {160, 330}, 5, 0}, {"RIGHT-0002", {580, 200}, 6, 30}};
    const DecodeAnswer found = FindDataMatrix(Ticket(printed), Defaults());
    ASSERT_EQ(found.symbols.size(), printed.size());
    for (const DecodedSymbol &symbol : found.symbols) {
        const auto at = std::find_if(printed.begin(), printed.end(),
                                     [&](const TicketFactory::Symbol &p) { return p.text == symbol.bytes(); });
        ASSERT_NE(at, printed.end()) << symbol.text().toStdString();
        ASSERT_EQ(symbol.corners().size(), 4) << symbol.text().toStdString();
        const QRect box = symbol.corners().boundingRect();
        EXPECT_TRUE(box.contains(at->centre.toPoint())) << symbol.text().toStdString();
        // A symbol of a dozen to two dozen modules, not the page.
        EXPECT_GT(box.width(), 4 * at->moduleSize) << symbol.text().toStdString();
        EXPECT_LT(box.width(), 200) << symbol.text().toStdString();
        for (const TicketFactory::Symbol &other : printed) {
            if (other.text != at->text) {
                EXPECT_FALSE(box.contains(other.centre.toPoint())) << symbol.text().toStdString();
            }
        }
    }
}

// A search that reaches its limit and is let go on goes on as one search: slices of a
// millisecond find what one search without a limit finds, in the same order, and the search
// ends once the whole page is scanned.
TEST_F(DecodeReal, ASearchLetGoOnPastItsLimitFindsWhatOneWithoutALimitFinds)
{
    const struct {
        const char *name;
        QImage page;
    } cases[] = {
        {"two symbols", Ticket({{"LEFT-0001", {160, 330}, 5, 0}, {"RIGHT-0002", {580, 200}, 6, 2}})},
        {"no symbol", Ticket(QList<TicketFactory::Symbol>{}, 6)},
    };
    for (const auto &c : cases) {
        QStringList whole;
        DecodeDataMatrix(c.page, whole, Defaults());
        TDecodeOptions sliced = Defaults();
        // A limit of 1 ms makes the search reach it again and again; the callback counts each time
        // it is asked, and returning 1 lets the search go on.
        sliced.timeLimitMs = 1;
        int asked = 0;
        QStringList lines = FindDataMatrix(c.page, sliced, [&] {
                                ++asked;
                                return 1;
                            }).lines();
        EXPECT_EQ(lines, whole) << c.name;
        EXPECT_GT(asked, 0) << c.name;
        // Let go on no further, the search ends at its limit, long before the page's end.
        int once = 0;
        lines = FindDataMatrix(c.page, sliced, [&] {
                    ++once;
                    return 0;
                }).lines();
        // Returning 0 ends the search at the first limit, so the callback is asked exactly once,
        // even on the page with no symbol.
        EXPECT_EQ(once, 1) << c.name;
    }
}

TEST_F(DecodeReal, SearchAreaLeavesOutSymbolsOutsideIt)
{
    const QImage page = Ticket({{"LEFT-0001", {160, 330}, 5, 0}, {"RIGHT-0002", {580, 200}, 6, 0}});
    TDecodeOptions options = Defaults();
    // With rangeInPercent the area starts at half the page's width, so the symbol centred at x 160
    // lies outside it, as the expected single line shows.
    options.xMin = 50;
    options.rangeInPercent = true;
    QStringList lines;
    DecodeDataMatrix(page, lines, options);
    EXPECT_EQ(lines, QStringList{"RIGHT-0002"});
}

// The station hands blue, green, red bytes to the library as packing 500 (red first), as it
// always has. Black and white symbols don't care; a mosaic's three colour layers come back
// with the first and the last swapped, so its text arrives with its outer thirds exchanged.
TEST_F(DecodeReal, MosaicDecodeReadsTheLayersInTheStationsByteOrder)
{
    SymbolFactory::Options mosaic;
    mosaic.mosaic = true;
    mosaic.moduleSize = 6;
    mosaic.margin = 12;
    QImage page(TicketFactory::kLongSide, TicketFactory::kShortSide, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QImage symbol = SymbolFactory::encode("MOSAIC-77", mosaic);
    // The symbol is copied pixel by pixel with its top left corner at (300, 150) on a white page.
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x)
            page.setPixel(300 + x, 150 + y, symbol.pixel(x, y));
    TDecodeOptions options = Defaults();
    options.useMosaic = 1;
    QStringList lines;
    DecodeDataMatrix(page, lines, options);
    // MOSAIC-77 read as thirds MOS, AIC, -77 comes back with the first and last exchanged: -77,
    // AIC, MOS.
    EXPECT_EQ(lines, QStringList{"-77AICMOS"});
    options.useMosaic = 0;
    // The same list is reused; the decode empties it first, so nothing from the mosaic run is
    // carried over.
    DecodeDataMatrix(page, lines, options);
    // Only the mosaic text is ruled out: the matrix decode may find nothing or something else.
    EXPECT_NE(lines, QStringList{"-77AICMOS"}) << "the matrix decode read the mosaic";
}

struct FormatCase
{
    const char *name;
    std::function<QImage(const QImage &)> convert;
};

// gtest prints the case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeRealFormats : public DecodeReal, public testing::WithParamInterface<FormatCase>
{
};

TEST_P(DecodeRealFormats, AnyPixelFormatIsConverted)
{
    const QImage bitmap = GetParam().convert(Ticket({{"FMT-4711", {520, 250}, 6, 3}}));
    QStringList lines;
    DecodeDataMatrix(bitmap, lines, Defaults());
    EXPECT_EQ(lines, QStringList{"FMT-4711"}) << "format " << bitmap.format();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeRealFormats,
    testing::Values(
        FormatCase{"Rgb32", [](const QImage &page) { return page; }},
        FormatCase{"Argb32", [](const QImage &page) { return page.convertToFormat(QImage::Format_ARGB32); }},
        FormatCase{"Grey8", [](const QImage &page) { return page.convertToFormat(QImage::Format_Grayscale8); }},
        FormatCase{"Palette",
                   [](const QImage &page) {
                       // Sixteen greys in steps of 17, from 0 up to 15 times 17, which is 255, so
                       // the palette spans black to white.
                       QList<QRgb> greys;
                       for (int i = 0; i < 16; ++i)
                           greys.append(qRgb(i * 17, i * 17, i * 17));
                       return page.convertToFormat(QImage::Format_Indexed8, greys);
                   }},
        FormatCase{"OneBit",
                   [](const QImage &page) { return page.convertToFormat(QImage::Format_Mono, Qt::DiffuseDither); }},
        FormatCase{"Rgb16", [](const QImage &page) { return page.convertToFormat(QImage::Format_RGB16); }},
        // a width whose rows Qt pads: the library must get them without the padding
        FormatCase{"OddWidth", [](const QImage &page) { return page.copy(0, 0, 737, 479); }}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST_F(DecodeReal, BitmapWithoutPixelsRaisesAndLeavesTheListEmpty)
{
    QStringList lines{"old"};
    // A null QImage has no pixels; the error raised still leaves the list empty.
    const QString error = DecodeCatching(QImage(), lines, Defaults());
    EXPECT_TRUE(error.contains("made no image")) << error.toStdString();
    EXPECT_TRUE(lines.isEmpty());
}

// ============================================================================================
// No library at all.

TEST(DecodeWithoutLibrary, ClearsTheListThenRaisesNotLoaded)
{
    // The loader is pointed at a path that does not exist, so LoadDmtxLibrary fails and the
    // loader's own reason ends up in the error text.
    ScopedDmtxLibraryFile missing(QStringLiteral("/nonexistent/libdmtx.so.0"));
    LoadDmtxLibrary();
    ASSERT_FALSE(DmtxLoaded());
    QStringList lines{"old"};
    // A real 8 by 8 bitmap, so the failure can only come from the missing library and not from the
    // image.
    const QString error = DecodeCatching(QImage(8, 8, QImage::Format_RGB32), lines, Defaults());
    EXPECT_EQ(error, "DataMatrix decoding: the library /nonexistent/libdmtx.so.0 is not loaded "
                     "(/nonexistent/libdmtx.so.0: cannot open shared object file: No such file or directory)");
    EXPECT_TRUE(lines.isEmpty());
}

// ============================================================================================
// The recording stand-in. Every case ends by checking that each object made was destroyed
// exactly once.

class DecodeStandIn : public testing::Test
{
protected:
    void TearDown() override
    {
        // Every object the recording library made must be destroyed exactly once: nothing still
        // live, equal counts of creations and destructions, and no bad destroy.
        const DmtxStandInState &state = standIn.state();
        EXPECT_TRUE(state.live.empty()) << state.live.size() << " objects not destroyed";
        EXPECT_EQ(state.created, state.destroyed);
        EXPECT_EQ(state.badDestroys, 0);
    }

    // Each pair says whether that region yields a message and, if so, its bytes; the recording
    // library hands the regions out in this order, one per search call.
    void regions(std::initializer_list<std::pair<bool, std::string>> list) { standIn.state().regions = list; }

    DmtxStandIn standIn;
    // A 20 by 10 page, the size the expected calls and error texts name.
    QImage page{20, 10, QImage::Format_RGB32};
};

TEST_F(DecodeStandIn, CallsTheLibraryInOrderAndReleasesAtOnce)
{
    regions({{true, "FIRST"}, {false, ""}, {true, "THIRD"}});
    QStringList lines{"old"};
    DecodeDataMatrix(page, lines, Defaults());
    EXPECT_EQ(lines, (QStringList{"FIRST", "THIRD"}));
    // The decoder is destroyed before the image it was made from, and each message before its
    // region.
    const QStringList expected{
        "dmtxImageCreate 20x10 500", "made image", "dmtxImageSetProp 307=0", "dmtxDecodeCreate 1",
        "made decoder", "dmtxDecodeSetProp 202=2", "dmtxDecodeSetProp 204=-1", "dmtxDecodeSetProp 205=5",
        // a region that decodes: message released, then the region
        "dmtxRegionFindNext", "made region", "dmtxDecodeMatrixRegion -1", "made message", "dmtxMessageDestroy",
        "dmtxRegionDestroy",
        // a region without a message is released and the search goes on
        "dmtxRegionFindNext", "made region", "dmtxDecodeMatrixRegion -1", "dmtxRegionDestroy",
        "dmtxRegionFindNext", "made region", "dmtxDecodeMatrixRegion -1", "made message", "dmtxMessageDestroy",
        "dmtxRegionDestroy",
        // the search ends when nothing more is found
        "dmtxRegionFindNext", "dmtxDecodeDestroy", "dmtxImageDestroy"};
    EXPECT_EQ(standIn.calls(), expected);
}

TEST_F(DecodeStandIn, PixelsArePackedBlueGreenRedTopRowFirst)
{
    // 3 pixels wide: Qt pads such rows to 12 bytes, the library must get 9 per row.
    QImage small(3, 2, QImage::Format_RGB32);
    const QRgb colours[2][3] = {{qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)},
                                {qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            small.setPixel(x, y, colours[y][x]);
    QStringList lines;
    DecodeDataMatrix(small, lines, Defaults());
    // Each pixel gives its blue, green and red bytes: qRgb(1, 2, 3) becomes 3, 2, 1; two rows of 9
    // bytes make 18, with no row padding.
    const std::vector<unsigned char> expected{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16};
    EXPECT_EQ(standIn.state().pixels, expected);
    EXPECT_EQ(standIn.state().imagePacking, DmtxPack24bppRGB);
}

struct TimeLimitCase
{
    std::int32_t timeLimitMs;
    bool deadline;
};

void PrintTo(const TimeLimitCase &c, std::ostream *os)
{
    *os << c.timeLimitMs << " ms";
}

class DecodeStandInTimeLimit : public DecodeStandIn, public testing::WithParamInterface<TimeLimitCase>
{
};

// Puts seconds and microseconds into one count so deadlines can be compared with plain numbers.
long long Microseconds(const DmtxTime &t)
{
    return static_cast<long long>(t.sec) * 1000000 + static_cast<long long>(t.usec);
}

long long NowMicroseconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // Read before and after the call, these bound when the deadline can have been taken.
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

TEST_P(DecodeStandInTimeLimit, OneDeadlineForEverySearchCallOrNone)
{
    // Two regions mean three search calls: two that find one each and a last one that finds
    // nothing.
    regions({{true, "A"}, {true, "B"}});
    TDecodeOptions options = Defaults();
    options.timeLimitMs = GetParam().timeLimitMs;
    QStringList lines;
    const long long before = NowMicroseconds();
    DecodeDataMatrix(page, lines, options);
    const long long after = NowMicroseconds();

    const DmtxStandInState &state = standIn.state();
    ASSERT_EQ(state.searchTimeouts.size(), 3u);
    // A limit of -1 or 0 means no deadline: every search gets a null timeout and the time is never
    // asked for.
    if (!GetParam().deadline) {
        for (const DmtxTime *timeout : state.searchTimeouts)
            EXPECT_EQ(timeout, nullptr);
        EXPECT_FALSE(standIn.calls().contains("dmtxTimeNow"));
        return;
    }
    ASSERT_EQ(state.searchDeadlines.size(), 3u);
    // All three searches share one deadline, taken once for the whole decode, not one per call.
    const long long deadline = Microseconds(state.searchDeadlines[0]);
    for (const DmtxTime &t : state.searchDeadlines)
        EXPECT_EQ(Microseconds(t), deadline);
    // made once, between the start and the end of the call
    EXPECT_EQ(standIn.calls().count("dmtxTimeNow"), 1);
    // For 500 ms the deadline must lie between 500000 microseconds after the start and 500000
    // after the end of the call.
    EXPECT_GE(deadline, before + 1000LL * GetParam().timeLimitMs);
    EXPECT_LE(deadline, after + 1000LL * GetParam().timeLimitMs);
}

INSTANTIATE_TEST_SUITE_P(Limits, DecodeStandInTimeLimit,
                         testing::Values(TimeLimitCase{-1, false}, TimeLimitCase{0, false},
                                         TimeLimitCase{500, true}, TimeLimitCase{1, true}));

struct ModeCase
{
    std::int32_t useMosaic;
    const char *call;
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << "useMosaic " << c.useMosaic;
}

class DecodeStandInMode : public DecodeStandIn, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(DecodeStandInMode, MosaicOnlyForExactlyOne)
{
    regions({{true, "A"}, {false, ""}});
    TDecodeOptions options = Defaults();
    // Only 1 picks the mosaic decode; 0, 2 and -1 all pick the matrix decode.
    options.useMosaic = GetParam().useMosaic;
    options.maxCorrections = 7;
    QStringList lines;
    DecodeDataMatrix(page, lines, options);
    const QString expected = QString::fromLatin1(GetParam().call) + " 7";
    // Only the two decode calls carry Region followed by a space, so there is one per region, the
    // one without a message included, and each passes the 7 corrections.
    EXPECT_EQ(standIn.calls().filter("Region ").size(), 2);
    EXPECT_EQ(standIn.calls().filter(expected).size(), 2) << standIn.calls().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, DecodeStandInMode,
                         testing::Values(ModeCase{0, "dmtxDecodeMatrixRegion"}, ModeCase{1, "dmtxDecodeMosaicRegion"},
                                         ModeCase{2, "dmtxDecodeMatrixRegion"},
                                         ModeCase{-1, "dmtxDecodeMatrixRegion"}));

struct TextCase
{
    const char *name;
    std::string bytes;
    QString expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeStandInText : public DecodeStandIn, public testing::WithParamInterface<TextCase>
{
};

TEST_P(DecodeStandInText, BytesBecomeUtf8OrLatin1Text)
{
    // One region whose bytes are the case's, so the single line shows how those bytes become text.
    regions({{true, GetParam().bytes}});
    QStringList lines;
    DecodeDataMatrix(page, lines, Defaults());
    EXPECT_EQ(lines, QStringList{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeStandInText,
    testing::Values(TextCase{"Ascii", "QV-0042", "QV-0042"},
                    TextCase{"ZeroByteEndsIt", std::string("AB\0CD", 5), "AB"},
                    TextCase{"NotTrimmedAndLineBreaksKept", " A\r\nB ", " A\r\nB "},
                    TextCase{"Utf8", "Gr\xC3\xBC\xC3\x9F\x65 \xE0\xB8\x81", QString::fromUtf8(u8"Grüße ก")},
                    TextCase{"Latin1", "Caf\xE9 \xA3", QString::fromUtf8(u8"Café £")},
                    TextCase{"CutUtf8SequenceIsLatin1", "A\xC3", QString::fromUtf8(u8"AÃ")},
                    TextCase{"ByteOrderMarkKept", "\xEF\xBB\xBFX", QString(QChar(0xFEFF)) + "X"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

struct RefusedOptionsCase
{
    const char *name;
    int rejectProperty;
    int throwProperty;
};

void PrintTo(const RefusedOptionsCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeStandInRefusedOptions : public DecodeStandIn, public testing::WithParamInterface<RefusedOptionsCase>
{
};

TEST_P(DecodeStandInRefusedOptions, EndQuietlyWithoutSearching)
{
    // One property either refused by the library or throwing while it is set; -1 leaves the other
    // kind untouched.
    regions({{true, "A"}});
    standIn.state().rejectProperty = GetParam().rejectProperty;
    standIn.state().throwProperty = GetParam().throwProperty;
    QStringList lines{"old"};
    // No error reaches the caller, the old line is gone, and no search is started.
    EXPECT_EQ(DecodeCatching(page, lines, Defaults()), QString());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(standIn.calls().contains("dmtxRegionFindNext"));
}

INSTANTIATE_TEST_SUITE_P(Options, DecodeStandInRefusedOptions,
                         testing::Values(RefusedOptionsCase{"Rejected", DmtxPropScanGap, -1},
                                         RefusedOptionsCase{"ErrorWhileHandingOver", -1, DmtxPropSymbolSize}),
                         [](const testing::TestParamInfo<RefusedOptionsCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(DecodeStandIn, NoDecoderEndsQuietlyAndReleasesTheImage)
{
    // Without a decoder the decode ends with no error and an empty list, and the image is still
    // destroyed, as the last call.
    standIn.state().failDecodeCreate = true;
    QStringList lines{"old"};
    EXPECT_EQ(DecodeCatching(page, lines, Defaults()), QString());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(standIn.calls().last(), "dmtxImageDestroy");
}

TEST_F(DecodeStandIn, NoImageRaisesWithAnEmptyList)
{
    standIn.state().failImageCreate = true;
    QStringList lines{"old"};
    const QString error = DecodeCatching(page, lines, Defaults());
    // The error names the bitmap's size, and no decoder is made, since there is no image for it.
    EXPECT_TRUE(error.contains("made no image of a 20 x 10 bitmap")) << error.toStdString();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(standIn.calls().contains("dmtxDecodeCreate 1"));
}

TEST_F(DecodeStandIn, ErrorInMidSearchKeepsTheLinesFoundAndCleansUp)
{
    regions({{true, "FIRST"}, {true, "SECOND"}, {true, "THIRD"}});
    // The search throws once two regions have been decoded; DecodeDataMatrix is called directly so
    // the std::runtime_error reaches the test.
    standIn.state().throwAtSearch = 2;
    QStringList lines;
    EXPECT_THROW(DecodeDataMatrix(page, lines, Defaults()), std::runtime_error);
    EXPECT_EQ(lines, (QStringList{"FIRST", "SECOND"}));
    // Even after the throw, the decoder and then the image are destroyed, as the last two calls.
    EXPECT_EQ(standIn.calls().mid(standIn.calls().size() - 2), (QStringList{"dmtxDecodeDestroy", "dmtxImageDestroy"}));
}

} // namespace
