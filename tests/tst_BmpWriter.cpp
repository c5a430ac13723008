/*
 * Checks the byte layout BmpWriter produces: the header fields of a 740 x 480 page, bottom-up rows
 * in blue-green-red order, rows zero-padded to four bytes, depth and colour table per image
 * format, 1-bit pixels and their table as given, the alpha byte, and the files and errors of
 * Write.
 */
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "support/ImagingSamples.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads a little-endian header field at a byte offset; the caller keeps the field inside bytes.
quint32 U32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 U16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array, which then fails the comparison with the encoded
    // bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BmpWriter, PageImageHasTheExactTwentyFourBitLayout)
{
    QImage page(740, 480, QImage::Format_RGB888);
    page.fill(qRgb(10, 20, 30));
    page.setPixel(0, 479, qRgb(1, 2, 3));   // bottom-left: the first pixel stored
    page.setPixel(739, 0, qRgb(200, 100, 50)); // top-right: the last pixel stored

    const QByteArray bmp = BmpWriter::Encode(page);

    // 54 header bytes plus 480 rows of 740 * 3 = 2220 bytes, already a multiple of four: 54 +
    // 1065600 = 1065654.
    ASSERT_EQ(bmp.size(), 1065654);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(U32(bmp, 2), 1065654u);  // file size
    EXPECT_EQ(U32(bmp, 6), 0u);        // reserved
    EXPECT_EQ(U32(bmp, 10), 54u);      // pixels right after the two headers: no colour table
    EXPECT_EQ(U32(bmp, 14), 40u);      // information header size
    EXPECT_EQ(U32(bmp, 18), 740u);
    EXPECT_EQ(U32(bmp, 22), 480u);     // positive: bottom-up
    EXPECT_EQ(U16(bmp, 26), 1);        // planes
    EXPECT_EQ(U16(bmp, 28), 24);       // bits per pixel
    EXPECT_EQ(U32(bmp, 30), 0u);       // BI_RGB
    // The image size field counts only pixel bytes: rows times padded row length.
    EXPECT_EQ(U32(bmp, 34), 480u * 2220u);
    // 300 dpi in pixels per metre: 300 / 0.0254 ≈ 11811.
    EXPECT_EQ(U32(bmp, 38), 11811u);   // 300 dpi
    EXPECT_EQ(U32(bmp, 42), 11811u);
    EXPECT_EQ(U32(bmp, 46), 0u);       // colours used
    EXPECT_EQ(U32(bmp, 50), 0u);       // colours important
    // The bottom-left pixel comes first and the fill colour follows it; the file ends with the
    // top-right pixel, all in blue-green-red order.
    EXPECT_EQ(bmp.mid(54, 6), QByteArray("\x03\x02\x01\x1e\x14\x0a", 6)); // B, G, R
    EXPECT_EQ(bmp.right(3), QByteArray("\x32\x64\xc8", 3));
}

TEST(BmpWriter, RowsArePaddedToFourBytesWithZeros)
{
    QImage image(5, 2, QImage::Format_RGB888);
    image.fill(qRgb(255, 255, 255));
    const QByteArray bmp = BmpWriter::Encode(image);
    // Five pixels of three bytes make 15, rounded up to 16 per row.
    ASSERT_EQ(bmp.size(), 54 + 2 * 16); // 15 bytes of pixels, one byte of padding
    EXPECT_EQ(bmp.at(54 + 15), '\0');
    EXPECT_EQ(bmp.at(54 + 16 + 15), '\0');
    EXPECT_EQ(bmp.mid(54 + 16, 15), QByteArray(15, '\xff'));
}

// rowBytes is the row's bits rounded up to whole 32-bit words: 33 one-bit pixels need two words, 8
// bytes, while 13 RGB888 pixels take 39 bytes, padded to 40.
struct DepthCase
{
    const char *name;
    QImage::Format format;
    int width;
    int bitsPerPixel;
    int colours;  // entries of the colour table
    int rowBytes; // one stored row, padded to four bytes
};

class BmpWriterDepth : public testing::TestWithParam<DepthCase>
{
};

TEST_P(BmpWriterDepth, DepthColourTableAndRowPaddingFollowTheImage)
{
    const DepthCase c = GetParam();
    // Three rows, so the size checks multiply a padded row length by a count above one.
    const QImage image = PatternImage(c.width, 3, c.format);
    const QByteArray bmp = BmpWriter::Encode(image);
    EXPECT_EQ(U32(bmp, 18), quint32(c.width));
    EXPECT_EQ(U16(bmp, 28), c.bitsPerPixel);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 46), quint32(c.colours));
    // Pixels start after the 54 header bytes and 4 bytes per table entry: 256 colours give 54 +
    // 1024 = 1078.
    EXPECT_EQ(U32(bmp, 10), quint32(54 + 4 * c.colours));
    EXPECT_EQ(bmp.size(), 54 + 4 * c.colours + 3 * c.rowBytes);
    EXPECT_EQ(U32(bmp, 2), quint32(bmp.size()));
    EXPECT_EQ(U32(bmp, 34), quint32(3 * c.rowBytes));
}

// The cases expect 16-bit RGB to be stored at 24 bits, greyscale with a 256-entry table like
// indexed images, and both 1-bit bit orders in the same stored layout.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpWriterDepth,
    testing::Values(DepthCase{"Mono", QImage::Format_Mono, 13, 1, 2, 4},
                    // 1-bit rows just below, at and just past a multiple of 32 pixels
                    DepthCase{"MonoWidth1", QImage::Format_Mono, 1, 1, 2, 4},
                    DepthCase{"MonoWidth31", QImage::Format_Mono, 31, 1, 2, 4},
                    DepthCase{"MonoWidth32", QImage::Format_Mono, 32, 1, 2, 4},
                    DepthCase{"MonoWidth33", QImage::Format_Mono, 33, 1, 2, 8},
                    DepthCase{"MonoWidth39", QImage::Format_Mono, 39, 1, 2, 8},
                    DepthCase{"MonoLSB", QImage::Format_MonoLSB, 13, 1, 2, 4},
                    DepthCase{"MonoLSBWidth33", QImage::Format_MonoLSB, 33, 1, 2, 8},
                    DepthCase{"Indexed8", QImage::Format_Indexed8, 13, 8, 256, 16},
                    DepthCase{"Indexed8Width4", QImage::Format_Indexed8, 4, 8, 256, 4},
                    DepthCase{"Grayscale8", QImage::Format_Grayscale8, 13, 8, 256, 16},
                    DepthCase{"RGB888", QImage::Format_RGB888, 13, 24, 0, 40},
                    DepthCase{"RGB888Width1", QImage::Format_RGB888, 1, 24, 0, 4},
                    DepthCase{"RGB888Width4", QImage::Format_RGB888, 4, 24, 0, 12},
                    DepthCase{"RGB16", QImage::Format_RGB16, 13, 24, 0, 40},
                    DepthCase{"RGB32", QImage::Format_RGB32, 13, 32, 0, 52},
                    DepthCase{"ARGB32", QImage::Format_ARGB32, 13, 32, 0, 52},
                    DepthCase{"ARGB32Premultiplied", QImage::Format_ARGB32_Premultiplied, 13, 32, 0, 52}),
    [](const testing::TestParamInfo<DepthCase> &info) { return std::string(info.param.name); });

TEST(BmpWriter, BilevelPixelsAndTableAreStoredAsGiven)
{
    QImage image(10, 2, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // 0 paints white, as scanners do
    image.fill(0);
    image.setPixel(0, 1, 1); // bottom row, first pixel
    image.setPixel(9, 0, 1); // top row, last pixel
    const QByteArray bmp = BmpWriter::Encode(image);
    // The two-entry table, four bytes per colour, comes first, so the pixels start at 54 + 8 = 62.
    EXPECT_EQ(bmp.mid(54, 8), QByteArray("\xff\xff\xff\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(bmp.mid(62, 4), QByteArray("\x80\x00\x00\x00", 4)); // bottom row first
    // Pixel 9 of the top row lies in the row's second byte, one bit below its top bit (9 - 8 = 1),
    // so the expected byte is 0x40.
    EXPECT_EQ(bmp.mid(66, 4), QByteArray("\x00\x40\x00\x00", 4));
}

TEST(BmpWriter, AlphaGoesIntoTheFourthByte)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 40));
    // The single 32-bit pixel is stored blue, green, red, then alpha.
    EXPECT_EQ(BmpWriter::Encode(image).mid(54), QByteArray("\x1e\x14\x0a\x28", 4));
}

TEST(BmpWriter, WriteReplacesAnExistingFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("CODE 1.bmp"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is larger than the new one, so a write that kept its tail would fail the
    // comparison with the encoded bytes.
    old.write(QByteArray(2'000'000, 'x'));
    old.close();

    const QImage image = PatternImage(31, 7, QImage::Format_RGB888);
    BmpWriter::Write(image, path);
    EXPECT_EQ(ReadAll(path), BmpWriter::Encode(image));
}

TEST(BmpWriter, FileThatCannotBeCreatedNamesPathAndSystemReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The day folder is never made, so creating the file fails with ENOENT; Write must throw and
    // leave no file behind.
    const QString path = folder.filePath(QStringLiteral("05032024/CODE.bmp")); // no day folder
    try {
        BmpWriter::Write(PatternImage(4, 4, QImage::Format_RGB888), path);
        FAIL() << "no error";
    } catch (const QuorvelError &error) {
        // The message holds the path and the system's text for the errno, decoded in the local
        // encoding.
        EXPECT_EQ(error.message(), QStringLiteral("Cannot create file \"%1\". %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT))));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(BmpWriter, NullImageIsRefused)
{
    // A null image has no size or format to write, and Encode refuses it with a QuorvelError.
    EXPECT_THROW(BmpWriter::Encode(QImage()), QuorvelError);
}

} // namespace
