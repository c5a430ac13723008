// Continuous mode three ways: without read-ahead, with read-ahead and one decoder, and with two
// decoders, where each sheet read ahead is decoded as it arrives and a page's later looks run
// side by side. What the operator is left with is the same byte for byte: the day folder, the
// list, the exported list, the review folder, the message boxes and what the status bar said
// of each sheet.
#include "base/Clock.h"
#include "support/WaitForDiscovery.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/SampleTicket.h"
#include "scan/ScanStation.h"
#include "station/StationController.h"
#include "support/CleanCard.h"
#include "support/DecodeHelperPath.h"
#include "support/DmtxStandIn.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/FileBytes.h"
#include "support/FolderFeeder.h"
#include "support/ImagingSamples.h"
#include "support/QtPrinters.h"
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "support/SaneTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/SecondLookTicket.h"
#include "support/SharpenedLookTicket.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include "imaging/PageNormalizer.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"
#include "reading/ArrivalPage.h"
#include "reading/TicketReader.h"
#include <QGuiApplication>
#include <QDir>
#include <QtCore/qtestsupport_core.h>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

int argc = 1;
char arg0[] = "tst_DecodeOnArrival";
char *argv[] = {arg0, nullptr};

enum class Decoding { ReadAheadOff, OneDecoder, TwoDecoders, ThreeDecoders };

std::string Name(Decoding decoding)
{
    switch (decoding) {
    case Decoding::ReadAheadOff:
        return "read-ahead off";
    case Decoding::OneDecoder:
        return "one decoder";
    case Decoding::TwoDecoders:
        return "two decoders";
    case Decoding::ThreeDecoders:
        return "three decoders";
    }
    return {};
}

// What a run leaves the operator with.
struct Outcome {
    std::map<QString, QByteArray> dayFolder;
    std::map<QString, QByteArray> reviewFolder;
    QStringList codes;
    QByteArray exported;
    QStringList boxes;
    QStringList status; // what the status bar said, the read-ahead's own notices left out
    QString counters;
    int decodedOnArrival = 0;
    int mostAtOnce = 0; // decode processes running at once, at the most
    bool operator==(const Outcome &other) const
    {
        return dayFolder == other.dayFolder && reviewFolder == other.reviewFolder && codes == other.codes &&
               exported == other.exported && boxes == other.boxes && status == other.status &&
               counters == other.counters;
    }
};

std::map<QString, QByteArray> Files(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files[name] = ReadFileBytes(folder + QLatin1Char('/') + name);
    return files;
}

QStringList Names(const std::map<QString, QByteArray> &files)
{
    QStringList names;
    for (const auto &[name, bytes] : files)
        names.append(name);
    return names;
}

// One Start Scan in continuous mode over the feeder folder until the pass finds the strip empty,
// then an export, in home (emptied first; the paths the messages name are the same each way),
// the clock at 12.12.2026 15:30.
Outcome RunSession(Decoding decoding, const QString &feederFolder, const QDir &home)
{
    for (const QString &entry : home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!QDir(home.filePath(entry)).removeRecursively())
            QFile::remove(home.filePath(entry));
    ScopedEnv homeEnv("HOME", home.path().toUtf8());
    ScopedEnv tmpEnv("TMPDIR", home.path().toUtf8());
    RecordingMessageSink messages;
    RecordingFolderOpener opener;
    const int decoders =
        decoding == Decoding::ThreeDecoders ? 3 : decoding == Decoding::TwoDecoders ? 2 : 1;
    // As the operator chooses them.
    const ScopedEnv decodersEnv("QUORVEL_DECODERS", QByteArray::number(decoders));
    auto runner = std::make_unique<ProcessDecodeRunner>(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs,
                                                        ProcessDecodeRunner::DecodersFromEnvironment());
    const ProcessDecodeRunner *helpers = runner.get();
    StationController controller(messages, opener, std::move(runner),
                                 std::make_unique<ScanStation>(QStringList{feederFolder},
                                                               decoding == Decoding::ReadAheadOff
                                                                   ? ScanStation::ReadAhead::Off
                                                                   : ScanStation::ReadAhead::On));
    Outcome outcome;
    QObject::connect(&controller.scanStation(), &ScanStation::statusReported, [&](const QString &text) {
        if (!text.startsWith(QStringLiteral("Next sheet held")))
            outcome.status.append(text);
    });
    controller.scanStation().requestDiscovery();
    WaitForDiscovery(controller.scanStation());
    controller.chooseSource(feederFolder);
    const QString exportFolder = home.filePath(QStringLiteral("export"));
    controller.setExportFolder(exportFolder);
    controller.setContinuousMode(true);

    // How many decodes run at once, looked at as the run goes.
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout,
                     [&] { outcome.mostAtOnce = std::max(outcome.mostAtOnce, helpers->running()); });
    sampling.start(20);
    QTimer::singleShot(0, [&] { controller.operatorStartsScan(); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return messages.messages.contains(QStringLiteral("No Image !")) && controller.isSettled(); }, 240000))
        << Name(decoding) << ": the run did not come to rest";
    sampling.stop();
    controller.exportList();

    outcome.dayFolder = Files(exportFolder + QStringLiteral("/12122026"));
    outcome.reviewFolder = Files(exportFolder + QStringLiteral("/review/12122026"));
    outcome.codes = controller.codes();
    outcome.exported = ReadFileBytes(exportFolder + QStringLiteral("/zel_12122026.txt"));
    outcome.boxes = messages.messages + messages.errors;
    outcome.counters = controller.readStatusText();
    outcome.decodedOnArrival = controller.arrivalDecodes().taken();
    return outcome;
}

class DecodeOnArrival : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        UseNoSaneBackends();
        SetClockForTesting([] { return QDateTime(QDate(2026, 12, 12), QTime(15, 30)); });
    }
    void TearDown() override { SetClockForTesting({}); }

    // Returns the most decode processes three decoders ran at once.
    int expectTheSameEachWay(int sheets)
    {
        const Outcome off = RunSession(Decoding::ReadAheadOff, feeder.path(), QDir(home.path()));
        const Outcome one = RunSession(Decoding::OneDecoder, feeder.path(), QDir(home.path()));
        const Outcome two = RunSession(Decoding::TwoDecoders, feeder.path(), QDir(home.path()));
        const Outcome three = RunSession(Decoding::ThreeDecoders, feeder.path(), QDir(home.path()));
        // Each sheet once, in the day folder or in review beside the review folder's record.
        EXPECT_EQ(int(off.dayFolder.size() + off.reviewFolder.size() - off.reviewFolder.count(QStringLiteral("review.tsv"))),
                  sheets)
            << Names(off.dayFolder).join(' ').toStdString() << " | " << Names(off.reviewFolder).join(' ').toStdString();
        EXPECT_FALSE(off.exported.isEmpty());
        for (const Outcome *each : {&one, &two, &three}) {
            const std::string name = Name(each == &one   ? Decoding::OneDecoder
                                          : each == &two ? Decoding::TwoDecoders
                                                         : Decoding::ThreeDecoders);
            EXPECT_TRUE(*each == off) << name;
            EXPECT_EQ(Names(each->dayFolder), Names(off.dayFolder)) << name;
            EXPECT_EQ(Names(each->reviewFolder), Names(off.reviewFolder)) << name;
            EXPECT_EQ(each->codes, off.codes) << name;
            EXPECT_EQ(each->status, off.status) << name;
            EXPECT_EQ(each->boxes, off.boxes) << name;
            EXPECT_EQ(each->counters, off.counters) << name;
        }
        // The decodes made ahead were the ones the pass took: every sheet but the first, which
        // Start Scan scanned itself.
        EXPECT_EQ(off.decodedOnArrival, 0);
        EXPECT_EQ(one.decodedOnArrival, 0);
        EXPECT_EQ(two.decodedOnArrival, sheets - 1);
        EXPECT_EQ(three.decodedOnArrival, sheets - 1);
        EXPECT_LE(one.mostAtOnce, 1);
        EXPECT_LE(three.mostAtOnce, 3);
        return three.mostAtOnce;
    }

    // The sample tickets print their text: fonts need a GUI application, offscreen.
    ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    QGuiApplication app{argc, argv};
    FolderFeeder feeder;
    QTemporaryDir home;
};

TEST_F(DecodeOnArrival, TheSampleTicketsLeaveTheSameFilesEachWay)
{
    for (const SampleTicket::Design &design : SampleTicket::Set())
        feeder.add(SampleTicket::draw(design));
    expectTheSameEachWay(int(SampleTicket::Set().size()));
}

// Unread pages, a refused one (two codes), a repeated code, pages read on the second and the
// sharpened look, between generated tickets.
TEST_F(DecodeOnArrival, UnreadRefusedAndRepeatedPagesLeaveTheSameFilesEachWay)
{
    const QList<QImage> sheets = {
        TicketFactory::draw(TicketFactory::randomDesign(11, false)),
        ScanLikePage(1000, 650),
        CleanCard({"R-1"}),
        CleanCard({"LEFT", "RIGHT"}),
        SecondLookTicket::draw(SecondLookTicket::Recipe::CornerOfLargeSheet),
        CleanCard({"R-1"}, 7),
        SharpenedLookTicket::draw(SharpenedLookTicket::Recipe::SoftPrint),
        TicketFactory::draw(TicketFactory::randomDesign(12, false)),
        ScanLikePage(740, 480),
        TicketFactory::draw(TicketFactory::randomDesign(13, false)),
    };
    for (const QImage &sheet : sheets)
        feeder.add(sheet);
    // Refused pages and repeated codes are kept for review beside the unread ones, so each
    // sheet is there once, and the repeated code's second page is filed over its first. An unread
    // page's later looks run beside the next page's decode on arrival: three processes at once.
    EXPECT_EQ(expectTheSameEachWay(int(sheets.size())), 3);
}

// A decode helper that dies on a page decoded as its sheet arrived costs that page only: the pass
// tells it at the page's turn, as it does when the page is decoded in the pass, and the pages
// after it are read by a new helper.
TEST_F(DecodeOnArrival, AHelperThatDiesOnAPageDecodedAheadCostsThatPageAtItsTurn)
{
    // The stand-in libdmtx, in every helper started meanwhile, aborts on a page whose first
    // pixel is magenta; it finds no symbol on any other.
    ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
    ScopedEnv abortOnMagenta("DMTX_STANDIN_ABORT_ON_MAGENTA", "1");
    feeder.add(DmtxStandIn::MarkedPage());
    feeder.add(DmtxStandIn::MarkedPage());
    feeder.add(DmtxStandIn::MarkedPage(QColor(255, 0, 255)));
    feeder.add(DmtxStandIn::MarkedPage());

    const Outcome one = RunSession(Decoding::OneDecoder, feeder.path(), QDir(home.path()));
    const Outcome two = RunSession(Decoding::TwoDecoders, feeder.path(), QDir(home.path()));
    const QString died = "error : The decoder stopped while reading this page (signal 6); it has been restarted";
    EXPECT_EQ(one.boxes, (QStringList{died, "No Image !"}));
    EXPECT_TRUE(two == one);
    EXPECT_EQ(two.boxes, one.boxes);
    EXPECT_EQ(two.status, one.status);
    EXPECT_EQ(Names(two.reviewFolder), Names(one.reviewFolder));
    EXPECT_EQ(two.reviewFolder.size(), 5u); // three unread, the one the helper died on, the record
    EXPECT_EQ(two.decodedOnArrival, 3);
}

// The pass takes a decode made on arrival by the page's key, without looking at its pixels: so
// the page image made on the scan thread must be the very image the pass decodes at that page
// (through the strip TIFF, its page image file and the load), for every depth a scanner gives,
// narrow pages (turned) and wide ones.
struct ScanDepth {
    const char *name;
    QImage::Format format;
};

class ArrivalPageImage : public ::testing::TestWithParam<ScanDepth> {};

TEST_P(ArrivalPageImage, IsThePassesOwnPageImage)
{
    QTemporaryDir folder;
    for (const QSize size : {QSize(1000, 650), QSize(600, 1000)}) {
        const QImage scanned = ScanLikePage(size.width(), size.height()).convertToFormat(GetParam().format);
        const QString strip = folder.filePath(QStringLiteral("strip.tif"));
        {
            TiffWriter writer(strip);
            writer.writePage(scanned);
            writer.close();
        }
        const QString pageImage = folder.filePath(QStringLiteral("page.bmp"));
        PageNormalizer().writePageImage(TiffReader(strip).readPage(0), pageImage);
        const QImage passes = LoadTicketImage(pageImage);
        const QImage arrival = ArrivalPage::Prepare(scanned).pageImage;
        ASSERT_FALSE(arrival.isNull());
        // As the decoder is sent them: 24-bit colour.
        EXPECT_EQ(arrival.convertToFormat(QImage::Format_RGB888), passes.convertToFormat(QImage::Format_RGB888))
            << size.width() << "x" << size.height();
    }
}

INSTANTIATE_TEST_SUITE_P(DecodeOnArrival, ArrivalPageImage,
                         ::testing::Values(ScanDepth{"Bilevel", QImage::Format_Mono},
                                           ScanDepth{"Grey", QImage::Format_Grayscale8},
                                           ScanDepth{"Colour24", QImage::Format_RGB888},
                                           ScanDepth{"Colour32", QImage::Format_RGB32}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
