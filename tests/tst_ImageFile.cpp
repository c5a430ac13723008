/*
 * Tests LoadImageFile and ImageFilePageCount on files written into a fresh temporary folder. The
 * inputs are BMPs from BmpWriter or built byte by byte by MakeBmp, images saved by Qt under
 * misleading names, and TIFFs from TiffWriter. The tests check that a loaded image keeps its depth
 * and pixels and that a BMP re-encodes to the same bytes. Every failure must be a QuorvelError
 * whose message names the path and the reason. Headers that claim too many pixels are refused from
 * the header alone, and damaged or cut files either load or raise that error.
 */
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageFile.h"
#include "imaging/TiffWriter.h"
#include "support/ImagingSamples.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class ImageFileTest : public testing::Test
{
protected:
    // Every helper writes into folder_, so a folder that could not be made stops the test at once.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString path(const QString &name) const { return folder_.filePath(name); }

    // A failed open is recorded as a non-fatal failure and the path is still returned. The QFile
    // closes at the end of this scope, before anything loads the file.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Returns an empty array when the file cannot be opened, so a later byte comparison fails
    // instead of throwing.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The message of the QuorvelError that loading raises, or "no error".
    static QString loadError(const QString &path, int page = 0)
    {
        // Only QuorvelError is caught. Any other exception leaves the helper and fails the test.
        try {
            LoadImageFile(path, page);
        } catch (const QuorvelError &error) {
            return error.message();
        }
        return QStringLiteral("no error");
    }

private:
    QTemporaryDir folder_;
};

// A BMP file put together field by field, for the forms this program's writer never makes.
struct BmpSpec
{
    // 40 is the size of the common BMP info header. The 124-byte header used below has room for
    // the colour masks inside it.
    int infoSize = 40;
    int width = 3;
    int height = 2; // negative: top-down
    int bits = 24;
    quint32 compression = 0;
    // Mask i goes inside the header when infoSize reaches 40 + 4 * (i + 1), and after the header
    // otherwise.
    QList<quint32> masks;      // after the header, or inside a long header
    QList<QRgb> table;
    quint32 coloursUsed = 0;
    // Rows are given bottom-up unless the height is negative.
    QList<QByteArray> rows;    // as stored, padding included
};

// Builds the 14-byte file header starting "BM", then the info header with little-endian fields at
// fixed offsets. Masks that do not fit the header and the colour table follow, then the rows. With
// the defaults and no masks or table, the data offset comes to 14 + 40 = 54.
QByteArray MakeBmp(const BmpSpec &layout)
{
    QByteArray info(layout.infoSize, '\0');
    auto put32 = [](QByteArray &bytes, int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    put32(info, 0, quint32(layout.infoSize));
    put32(info, 4, quint32(layout.width));
    put32(info, 8, quint32(layout.height));
    qToLittleEndian<quint16>(1, info.data() + 12);
    qToLittleEndian<quint16>(quint16(layout.bits), info.data() + 14);
    put32(info, 16, layout.compression);
    put32(info, 32, layout.coloursUsed);
    QByteArray extra;
    for (int i = 0; i < layout.masks.size(); ++i) {
        // With a 40-byte header even the first mask needs 44 bytes, so it goes after the header.
        // With 124 bytes, all four masks fit at offsets 40 to 52.
        if (layout.infoSize >= 40 + 4 * (i + 1)) {
            put32(info, 40 + 4 * i, layout.masks[i]);
        } else {
            extra.append(QByteArray(4, '\0'));
            put32(extra, int(extra.size()) - 4, layout.masks[i]);
        }
    }
    for (QRgb colour : layout.table) {
        // Each table entry is stored as blue, green, red and a zero byte.
        const char entry[4] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), 0};
        extra.append(entry, 4);
    }
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    file += info + extra;
    // The data offset is written before any row is appended, so it points at the first row.
    put32(file, 10, quint32(file.size()));
    for (const QByteArray &row : layout.rows)
        file += row;
    put32(file, 2, quint32(file.size()));
    return file;
}

struct DepthCase
{
    const char *name;
    QImage::Format written;
    QImage::Format loaded;
};

class ImageFileDepth : public ImageFileTest, public testing::WithParamInterface<DepthCase>
{
};

// A bitmap written at each depth must load with the listed format and the same pixels. Grey is the
// exception: it comes back as Indexed8. Re-encoding the loaded image must give the exact bytes on
// disk, resolution included.
TEST_P(ImageFileDepth, BitmapLoadsWithItsDepthAndWritesBackTheSameBytes)
{
    const DepthCase c = GetParam();
    const QString file = path(QStringLiteral("ticket.bmp"));
    const QImage original = PatternImage(29, 11, c.written);
    BmpWriter::Write(original, file);

    const QImage loaded = LoadImageFile(file);

    EXPECT_EQ(loaded.format(), c.loaded);
    EXPECT_EQ(loaded.size(), original.size());
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32),
              original.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(loaded.dotsPerMeterX(), BmpWriter::kPixelsPerMetre);
    EXPECT_EQ(BmpWriter::Encode(loaded), read(file));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileDepth,
    testing::Values(DepthCase{"TwentyFourBit", QImage::Format_RGB888, QImage::Format_RGB888},
                    DepthCase{"Bilevel", QImage::Format_Mono, QImage::Format_Mono},
                    DepthCase{"Palette", QImage::Format_Indexed8, QImage::Format_Indexed8},
                    DepthCase{"Grey", QImage::Format_Grayscale8, QImage::Format_Indexed8},
                    DepthCase{"ThirtyTwoBit", QImage::Format_RGB32, QImage::Format_RGB32}),
    [](const testing::TestParamInfo<DepthCase> &info) { return std::string(info.param.name); });

TEST_F(ImageFileTest, PageImageOfTheReadingPassLoadsAsTwentyFourBit)
{
    const QString file = path(QStringLiteral("zel_0.bmp"));
    // A 740 x 480 scan-like page must load as 24-bit RGB and equal what was written.
    const QImage page = ScanLikePage(740, 480);
    BmpWriter::Write(page, file);
    const QImage loaded = LoadImageFile(file);
    EXPECT_EQ(loaded.format(), QImage::Format_RGB888);
    EXPECT_EQ(loaded, page);
}

TEST_F(ImageFileTest, TopDownRowsAndFourBitPalettes)
{
    BmpSpec topDown;
    // The negative height makes the first stored row the top one. Three 24-bit pixels take 9
    // bytes, padded to 12. The bytes 03 02 01 are blue, green, red, so pixel (0,0) is rgb(1,2,3).
    topDown.height = -2;
    topDown.rows = {QByteArray("\x03\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12),
                    QByteArray(12, '\0')};
    const QImage image = LoadImageFile(write(QStringLiteral("topdown.bmp"), MakeBmp(topDown)));
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(1, 2, 3));

    BmpSpec fourBit;
    // Three 4-bit pixels take two bytes, padded to four. 0x12 gives index 1 (red) and then index 2
    // (blue), high nibble first, and the third nibble is 0 (black).
    fourBit.bits = 4;
    fourBit.width = 3;
    fourBit.height = 1;
    fourBit.coloursUsed = 3;
    fourBit.table = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    fourBit.rows = {QByteArray("\x12\x00\x00\x00", 4)};
    const QImage indexed = LoadImageFile(write(QStringLiteral("four.bmp"), MakeBmp(fourBit)));
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
    EXPECT_EQ(indexed.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(indexed.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(indexed.pixel(2, 0), qRgb(0, 0, 0));
}

TEST_F(ImageFileTest, ThirtyTwoBitMasksArehonoured)
{
    // Red in the low byte, as some writers do; then a V5 header with an alpha mask.
    BmpSpec swapped;
    // Compression 3 makes the masks govern the pixel. The stored word is 0x001e140a, so the 0xff
    // mask gives red 10, 0xff00 green 20 and 0xff0000 blue 30.
    swapped.bits = 32;
    swapped.width = 1;
    swapped.height = 1;
    swapped.compression = 3;
    swapped.masks = {0x000000ff, 0x0000ff00, 0x00ff0000};
    swapped.rows = {QByteArray("\x0a\x14\x1e\x00", 4)};
    const QImage image = LoadImageFile(write(QStringLiteral("swapped.bmp"), MakeBmp(swapped)));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));

    BmpSpec withAlpha = swapped;
    // The 124-byte header carries all four masks, and an alpha mask makes the image load as
    // ARGB32. The word 0x800a141e gives red 10, green 20, blue 30 and alpha 128.
    withAlpha.infoSize = 124;
    withAlpha.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    withAlpha.rows = {QByteArray("\x1e\x14\x0a\x80", 4)};
    const QImage alpha = LoadImageFile(write(QStringLiteral("alpha.bmp"), MakeBmp(withAlpha)));
    EXPECT_EQ(alpha.format(), QImage::Format_ARGB32);
    EXPECT_EQ(alpha.pixel(0, 0), qRgba(10, 20, 30, 128));
}

TEST_F(ImageFileTest, IndexBeyondAShortColourTableReadsAsBlack)
{
    BmpSpec layout;
    layout.bits = 8;
    layout.width = 2;
    layout.height = 1;
    // Only one colour is declared. Index 0 is white, and index 0xc8 (200) lies past the table and
    // must read as black, not raise an error. The 2-byte row is padded to 4.
    layout.coloursUsed = 1;
    layout.table = {qRgb(255, 255, 255)};
    layout.rows = {QByteArray("\x00\xc8\x00\x00", 4)};
    const QImage image = LoadImageFile(write(QStringLiteral("short.bmp"), MakeBmp(layout)));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

struct QtFormatCase
{
    const char *name;
    const char *format;
    QImage::Format written;
    QImage::Format loaded;
    // exact is false only for JPEG, which is lossy, so its pixels are not compared.
    bool exact;
};

class ImageFileQtFormat : public ImageFileTest, public testing::WithParamInterface<QtFormatCase>
{
};

TEST_P(ImageFileQtFormat, LoadsByContentKeepingItsDepth)
{
    const QtFormatCase c = GetParam();
    const QImage original = PatternImage(23, 9, c.written);
    // A misleading extension: the content decides.
    const QString file = path(QStringLiteral("image.bmp"));
    ASSERT_TRUE(original.save(file, c.format));
    const QImage loaded = LoadImageFile(file);
    EXPECT_EQ(loaded.format(), c.loaded);
    EXPECT_EQ(loaded.size(), original.size());
    if (c.exact) {
        EXPECT_EQ(loaded.convertToFormat(QImage::Format_ARGB32),
                  original.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_EQ(ImageFilePageCount(file), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileQtFormat,
    testing::Values(
        QtFormatCase{"PngColour", "PNG", QImage::Format_RGB888, QImage::Format_RGB888, true},
        QtFormatCase{"PngAlpha", "PNG", QImage::Format_ARGB32, QImage::Format_ARGB32, true},
        QtFormatCase{"PngGrey", "PNG", QImage::Format_Grayscale8, QImage::Format_Grayscale8, true},
        QtFormatCase{"PngPalette", "PNG", QImage::Format_Indexed8, QImage::Format_Indexed8, true},
        QtFormatCase{"PngBilevel", "PNG", QImage::Format_Mono, QImage::Format_Mono, true},
        QtFormatCase{"Jpeg", "JPEG", QImage::Format_RGB888, QImage::Format_RGB888, false},
        QtFormatCase{"Ppm", "PPM", QImage::Format_RGB888, QImage::Format_RGB888, true},
        QtFormatCase{"Pgm", "PGM", QImage::Format_Grayscale8, QImage::Format_Grayscale8, true},
        QtFormatCase{"Pbm", "PBM", QImage::Format_Mono, QImage::Format_Mono, true}),
    [](const testing::TestParamInfo<QtFormatCase> &info) { return std::string(info.param.name); });

TEST_F(ImageFileTest, TiffPagesLoadByIndex)
{
    const QString file = path(QStringLiteral("zel_tmp.tif"));
    TiffWriter writer(file);
    // The two pages differ in size and format. Page 1 must load on its own, page 0 is the default,
    // and the message for page 2 gives the page count.
    writer.writePage(PatternImage(30, 20, QImage::Format_RGB888));
    writer.writePage(PatternImage(20, 40, QImage::Format_Grayscale8));
    writer.close();
    EXPECT_EQ(ImageFilePageCount(file), 2);
    EXPECT_EQ(LoadImageFile(file, 1), PatternImage(20, 40, QImage::Format_Grayscale8));
    EXPECT_EQ(LoadImageFile(file), PatternImage(30, 20, QImage::Format_RGB888));
    EXPECT_EQ(loadError(file, 2),
              QStringLiteral("Cannot read page 2 of \"%1\". The file holds 2 page(s)").arg(file));
}

TEST_F(ImageFileTest, MissingEmptyFolderAndGarbageNameThePathAndReason)
{
    const QString missing = path(QStringLiteral("zel_7.bmp"));
    // The message carries the system's strerror text, and the page count throws for the same
    // missing path.
    EXPECT_EQ(loadError(missing), QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_THROW(ImageFilePageCount(missing), QuorvelError);

    // path(QString()) is the temporary folder itself, so opening fails with EISDIR.
    const QString folder = path(QString());
    EXPECT_EQ(loadError(folder), QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(folder, QString::fromLocal8Bit(std::strerror(EISDIR))));

    const QString empty = write(QStringLiteral("empty.bmp"), {});
    EXPECT_EQ(loadError(empty), QStringLiteral("Cannot read image file \"%1\". The file is empty")
                                    .arg(empty));

    const QString garbage = write(QStringLiteral("notes.png"), "not an image at all\n");
    EXPECT_TRUE(loadError(garbage).startsWith(
        QStringLiteral("Cannot read image file \"%1\". ").arg(garbage)));

    const QString plain = write(QStringLiteral("plain.bmp"), BmpWriter::Encode(PatternImage(3, 3, QImage::Format_RGB888)));
    // A BMP has only page 0, so asking for page 1 is refused with the page message.
    EXPECT_TRUE(loadError(plain, 1).startsWith(QStringLiteral("Cannot read page 1 of")));
}

TEST_F(ImageFileTest, HeaderThatLiesAboutTheSizeIsRefusedBeforeAllocating)
{
    struct Case
    {
        const char *name;
        int width;
        int height;
        int bits;
        const char *reason;
    };
    // The cap is 134217728 pixels. 10000 x 10000 is under it, so that header passes and the
    // missing data is reported. 60000 x 60000 is over it. The top-down case is judged by the
    // height's absolute value. 268435456 x 1 is over the cap though it is a single row. Zero or
    // negative sizes are invalid.
    const Case cases[] = {
        {"hugeWithinTheCap", 10000, 10000, 24, "The bitmap data is truncated"},
        {"huge", 60000, 60000, 24,
         "The image claims 60000 x 60000 pixels, more than the program loads (134217728 pixels at most)"},
        {"hugeTopDown", 1 << 30, -(1 << 30), 32,
         "The image claims 1073741824 x 1073741824 pixels, more than the program loads (134217728 pixels at most)"},
        {"oneLongRow", 1 << 28, 1, 8,
         "The image claims 268435456 x 1 pixels, more than the program loads (134217728 pixels at most)"},
        {"zeroWidth", 0, 10, 24, "The bitmap header gives an invalid size"},
        {"negativeWidth", -5, 10, 24, "The bitmap header gives an invalid size"},
        {"zeroHeight", 5, 0, 8, "The bitmap header gives an invalid size"},
    };
    for (const Case &c : cases) {
        BmpSpec layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.bits = c.bits;
        // Only the zero-height case uses 8 bits, and it gets a one-entry table so that the size
        // check is what fails.
        if (c.bits == 8)
            layout.table = {qRgb(0, 0, 0)};
        // Each file carries only 64 bytes of pixel data, so any header that passes must then hit
        // the truncation check.
        layout.rows = {QByteArray(64, '\x7f')};
        const QString file = write(QString::fromLatin1(c.name) + ".bmp", MakeBmp(layout));
        EXPECT_EQ(loadError(file), QStringLiteral("Cannot read image file \"%1\". %2")
                                       .arg(file, QString::fromLatin1(c.reason)))
            << c.name;
    }
}

// The CRC-32 that PNG chunks end with.
quint32 pngCrc(QByteArrayView bytes)
{
    // Bitwise CRC-32 with the reflected polynomial 0xedb88320, starting from all ones and inverted
    // at the end. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is XORed in only then.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Compressed files can claim any size in a few bytes: Qt's readers get the size from the header
// and the program refuses it before Qt takes the memory.
TEST_F(ImageFileTest, CompressedHeaderOverTheCapIsRefusedBeforeDecoding)
{
    const QString over = QStringLiteral("The image claims %1 x %2 pixels, more than the program loads (134217728 pixels at most)");
    // A netpbm header is text: any size fits in it.
    const QString ppm = write(QStringLiteral("liar.ppm"), QByteArray("P6\n20000 10000\n255\n") + QByteArray(64, '\x7f'));
    EXPECT_EQ(loadError(ppm), QStringLiteral("Cannot read image file \"%1\". %2").arg(ppm, over.arg(20000).arg(10000)));

    // A real PNG whose header says 100000 x 2000 (the CRC made right, so libpng believes it).
    const QString pngFile = path(QStringLiteral("real.png"));
    ASSERT_TRUE(PatternImage(8, 8, QImage::Format_RGB888).save(pngFile, "PNG"));
    QByteArray png = read(pngFile);
    // The PNG signature is 8 bytes and the IHDR length 4, so the type sits at 12, with the
    // big-endian width at 16 and height at 20. The CRC at 29 covers the type and the 13 data
    // bytes, 17 bytes from 12.
    ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    qToBigEndian<quint32>(100000, png.data() + 16);
    qToBigEndian<quint32>(2000, png.data() + 20);
    qToBigEndian<quint32>(pngCrc(QByteArrayView(png).sliced(12, 17)), png.data() + 29);
    const QString liar = write(QStringLiteral("liar.png"), png);
    EXPECT_EQ(loadError(liar), QStringLiteral("Cannot read image file \"%1\". %2").arg(liar, over.arg(100000).arg(2000)));
}

// Every cut and a few hundred scrambled headers of real files either load or raise the
// program's error; under the sanitizers any overread or crash fails the test.
TEST_F(ImageFileTest, DamagedFilesNeverCrash)
{
    // The samples are BMPs at four depths, PNG, JPEG and PPM saved by Qt, and a two-page TIFF.
    QList<QByteArray> samples;
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_Mono,
                                  QImage::Format_Indexed8, QImage::Format_ARGB32})
        samples.append(BmpWriter::Encode(PatternImage(17, 9, format)));
    for (const char *format : {"PNG", "JPEG", "PPM"}) {
        const QString file = path(QStringLiteral("sample"));
        PatternImage(17, 9, QImage::Format_RGB888).save(file, format);
        samples.append(read(file));
    }
    {
        const QString file = path(QStringLiteral("sample.tif"));
        TiffWriter writer(file);
        writer.writePage(PatternImage(17, 9, QImage::Format_RGB888));
        writer.writePage(PatternImage(17, 9, QImage::Format_Mono));
        writer.close();
        samples.append(read(file));
    }

    // The fixed seed makes the scrambled bytes the same on every run.
    QRandomGenerator random(4);
    int loads = 0, errors = 0;
    // Counts the pages, then loads each one. A load must never return a null image, and any
    // QuorvelError counts as an error. Any other exception fails the test.
    auto attempt = [&](const QByteArray &bytes) {
        const QString file = write(QStringLiteral("damaged"), bytes);
        try {
            const int pages = ImageFilePageCount(file);
            for (int page = 0; page < pages; ++page)
                EXPECT_FALSE(LoadImageFile(file, page).isNull());
            ++loads;
        } catch (const QuorvelError &) {
            ++errors;
        }
    };
    for (const QByteArray &sample : samples) {
        // The step 1 + cut / 8 grows with the cut: 1, 2, …, 8, 10, 12, 14, 16, 19. Short prefixes
        // are tried densely and long files more sparsely.
        for (qsizetype cut = 1; cut < sample.size(); cut += 1 + cut / 8)
            attempt(sample.left(cut));
        for (int i = 0; i < 150; ++i) {
            QByteArray scrambled = sample;
            // One to four bytes are overwritten within the first 200 bytes, where the headers lie.
            const int changes = 1 + int(random.bounded(4));
            for (int k = 0; k < changes; ++k)
                scrambled[int(random.bounded(std::min<qsizetype>(scrambled.size(), 200)))] =
                    char(random.bounded(256));
            attempt(scrambled);
        }
    }
    // Both counts must be positive, so the damage reaches the error paths and some files still
    // load.
    EXPECT_GT(errors, 0);
    EXPECT_GT(loads, 0);
}

// A colour A4 sheet at 600 dpi is larger than Qt reads by default once widened to 32 bits.
TEST_F(ImageFileTest, SheetScannedAt600DpiLoads)
{
    QImage sheet(4960, 7016, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    // A red last pixel shows that the image was decoded all the way to the bottom-right corner,
    // not cut short.
    sheet.setPixelColor(4959, 7015, Qt::red);
    const QString file = path(QStringLiteral("a4_600dpi.png"));
    // Compression level 0 keeps the saving of this large sheet fast.
    ASSERT_TRUE(sheet.save(file, "PNG", 0));
    const QImage loaded = LoadImageFile(file);
    EXPECT_EQ(loaded.size(), QSize(4960, 7016));
    EXPECT_EQ(loaded.format(), QImage::Format_RGB888);
    EXPECT_EQ(loaded.pixelColor(4959, 7015), QColor(Qt::red));
}

} // namespace
