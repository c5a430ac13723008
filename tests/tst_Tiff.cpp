/*
 * Writes pages with TiffWriter and reads them back with TiffReader. libtiff is also used directly,
 * to check what the writer stored and to write a tiled LZW file the writer never makes. Each test
 * works in its own temporary folder from the fixture. Errors are compared as the full message text
 * of a QuorvelError, caught by errorOf. The last test rewrites header fields byte by byte with
 * PatchTag, so the reader meets sizes that the file cannot back.
 */
#include "base/QuorvelError.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"
#include "support/ImagingSamples.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

class TiffTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString path(const QString &name) const { return folder_.filePath(name); }

    // Runs the action and returns the message of the QuorvelError it throws, or "no error" when it
    // returns normally. An exception of any other type passes through to the test.
    static QString errorOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const QuorvelError &error) {
            return error.message();
        }
        return QStringLiteral("no error");
    }

private:
    // Removed with its contents when the fixture is destroyed, so every test starts empty and
    // files given the same name in different tests don't clash.
    QTemporaryDir folder_;
};

// One page of the round trip: the image written, and the format the reader must hand back. The two
// can differ, e.g. Format_RGB32 comes back as Format_RGB888.
struct PageCase
{
    const char *name;
    QImage page;
    QImage::Format loaded;
};

QImage WithTable(QImage image, const QList<QRgb> &table)
{
    image.setColorTable(table);
    return image;
}

// Index i maps to grey i across all 256 entries. The test expects the reader to return this
// palette as Format_Grayscale8, not Format_Indexed8.
QImage GreyRampIndexed()
{
    QImage image = PatternImage(12, 5, QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.append(qRgb(i, i, i));
    image.setColorTable(ramp);
    return image;
}

TEST_F(TiffTest, StripFileRoundTripKeepsEachPagesDepth)
{
    const QImage mono = PatternImage(21, 7, QImage::Format_Mono);
    const std::vector<PageCase> pages = {
        {"bilevel", mono, QImage::Format_Mono},
        {"bilevel, 0 white", WithTable(mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)}),
         QImage::Format_Mono},
        {"bilevel, two colours", WithTable(mono, {qRgb(200, 0, 0), qRgb(0, 0, 90)}),
         QImage::Format_Mono},
        {"grey", PatternImage(33, 8, QImage::Format_Grayscale8), QImage::Format_Grayscale8},
        {"grey ramp palette", GreyRampIndexed(), QImage::Format_Grayscale8},
        {"palette", PatternImage(9, 14, QImage::Format_Indexed8), QImage::Format_Indexed8},
        {"colour", PatternImage(740, 480, QImage::Format_RGB888), QImage::Format_RGB888},
        {"colour, 32 bits", PatternImage(19, 3, QImage::Format_RGB32), QImage::Format_RGB888},
        {"alpha", PatternImage(5, 6, QImage::Format_ARGB32), QImage::Format_ARGB32},
    };
    const QString file = path(QStringLiteral("zel_tmp.tif"));
    {
        TiffWriter writer(file);
        for (const PageCase &page : pages)
            writer.writePage(page.page);
        EXPECT_EQ(writer.pageCount(), int(pages.size()));
        writer.close();
    }

    TiffReader reader(file);
    ASSERT_EQ(reader.pageCount(), int(pages.size()));
    // Read out of order: each page is found by its index.
    for (int i = int(pages.size()) - 1; i >= 0; --i) {
        const QImage loaded = reader.readPage(i);
        // Pixels are compared after converting both sides to ARGB32. A page that loads in another
        // format, or a bilevel page whose table is reversed, therefore passes when its colours
        // match.
        EXPECT_EQ(loaded.format(), pages[size_t(i)].loaded) << pages[size_t(i)].name;
        EXPECT_EQ(loaded.convertToFormat(QImage::Format_ARGB32),
                  pages[size_t(i)].page.convertToFormat(QImage::Format_ARGB32))
            << pages[size_t(i)].name;
    }
}

TEST_F(TiffTest, PagesAreWrittenUncompressedWithTheirResolution)
{
    const QString file = path(QStringLiteral("zel_tmp.tif"));
    QImage page = PatternImage(50, 40, QImage::Format_RGB888);
    // Y is set to half of X (3937 is 100 dpi), so a reader that swapped or averaged the two would
    // fail. The tolerance of 1 below allows for rounding when the resolution is converted for the
    // file and back.
    page.setDotsPerMeterX(7874); // 200 dpi
    page.setDotsPerMeterY(3937);
    TiffWriter writer(file);
    writer.writePage(page);
    writer.writePage(PatternImage(8, 8, QImage::Format_Mono));
    writer.close();

    // TIFFClose is the deleter, so the handle is closed even when an ASSERT returns early.
    std::unique_ptr<TIFF, void (*)(TIFF *)> tif(TIFFOpen(QFile::encodeName(file), "r"), TIFFClose);
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 2u);
    // A do-while, so the first directory is checked before TIFFReadDirectory moves on. It returns
    // 0 after the last one, here the second.
    do {
        quint16 compression = 0;
        TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, COMPRESSION_NONE);
    } while (TIFFReadDirectory(tif.get()));

    const QImage loaded = TiffReader(file).readPage(0);
    EXPECT_NEAR(loaded.dotsPerMeterX(), 7874, 1);
    EXPECT_NEAR(loaded.dotsPerMeterY(), 3937, 1);
}

TEST_F(TiffTest, OtherFormsComeThroughTheGeneralReader)
{
    // A tiled, LZW-compressed colour page, as some office scanners write.
    const QString file = path(QStringLiteral("tiled.tif"));
    const QImage page = PatternImage(40, 24, QImage::Format_RGB888);
    {
        std::unique_ptr<TIFF, void (*)(TIFF *)> tif(TIFFOpen(QFile::encodeName(file), "w"),
                                                    TIFFClose);
        ASSERT_TRUE(tif);
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 40u);
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 24u);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // 16 x 16 tiles over a 40 x 24 page give 3 columns (x 0, 16, 32) and 2 rows (y 0, 16) of
        // tiles. The last column holds 8 pixels and the last row 8 lines; the rest of those tiles
        // stays zero from the fill.
        TIFFSetField(tif.get(), TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif.get(), TIFFTAG_TILELENGTH, 16u);
        std::vector<uchar> tile(16 * 16 * 3);
        for (int ty = 0; ty < 24; ty += 16)
            for (int tx = 0; tx < 40; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(ty + 16, 24); ++y)
                    for (int x = tx; x < std::min(tx + 16, 40); ++x)
                        std::memcpy(&tile[size_t(((y - ty) * 16 + (x - tx)) * 3)],
                                    page.constScanLine(y) + 3 * x, 3);
                ASSERT_GE(TIFFWriteTile(tif.get(), tile.data(), quint32(tx), quint32(ty), 0, 0), 0);
            }
    }
    const QImage loaded = TiffReader(file).readPage(0);
    EXPECT_EQ(loaded.format(), QImage::Format_RGB888);
    // LZW is lossless, so the tiled page must decode to exactly the bytes it was built from.
    EXPECT_EQ(loaded, page);
}

TEST_F(TiffTest, ErrorsNameThePathAndReason)
{
    // temp does not exist inside the folder, so both creating and opening fail with ENOENT, whose
    // system text ends the message.
    const QString noFolder = path(QStringLiteral("temp/zel_tmp.tif"));
    const QString enoent = QString::fromLocal8Bit(std::strerror(ENOENT));
    EXPECT_EQ(errorOf([&] { TiffWriter writer(noFolder); }),
              QStringLiteral("Cannot create file \"%1\". %2").arg(noFolder, enoent));
    EXPECT_EQ(errorOf([&] { TiffReader reader(noFolder); }),
              QStringLiteral("Cannot open file \"%1\". %2").arg(noFolder, enoent));

    const QString file = path(QStringLiteral("one.tif"));
    {
        TiffWriter writer(file);
        writer.writePage(PatternImage(4, 4, QImage::Format_RGB888));
        EXPECT_THROW(writer.writePage(QImage()), QuorvelError);
        writer.close();
    }
    TiffReader reader(file);
    for (int page : {-1, 1})
        EXPECT_EQ(errorOf([&] { reader.readPage(page); }),
                  QStringLiteral("Cannot read page %1 of \"%2\". The file holds 1 page(s)")
                      .arg(page)
                      .arg(file));

    const QString text = path(QStringLiteral("text.tif"));
    QFile notTiff(text);
    ASSERT_TRUE(notTiff.open(QIODevice::WriteOnly));
    // 28 bytes: a little-endian TIFF signature followed by text, so no directory can be read. Only
    // the start of the message is fixed here.
    notTiff.write("II*\0 this is not a directory", 28);
    notTiff.close();
    EXPECT_TRUE(errorOf([&] { TiffReader(text).readPage(0); })
                    .startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(text)));
}

// Sets the value of a SHORT or LONG tag in the first directory of a little-endian TIFF.
void PatchTag(QByteArray &file, quint16 tag, quint32 value)
{
    // Bytes 4 to 7 of the header hold the offset of the first directory. That directory starts
    // with a 2-byte entry count, followed by 12-byte entries: tag, type, count, then the value
    // itself when it fits in 4 bytes.
    const quint32 directory = qFromLittleEndian<quint32>(file.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(file.constData() + directory);
    for (quint16 i = 0; i < entries; ++i) {
        char *entry = file.data() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != tag)
            continue;
        // Switching the type to LONG lets values past 65535, such as 200000 or 1u << 31, be stored
        // whatever type the tag was written with. The count is left as it was.
        qToLittleEndian<quint16>(TIFF_LONG, entry + 2);
        qToLittleEndian<quint32>(value, entry + 8);
        return;
    }
    FAIL() << "no tag " << tag;
}

// Headers that lie about the page's size are refused before a row is decoded: over the
// program's cap whatever the file, or more than the file's own bytes can hold.
TEST_F(TiffTest, PageLargerThanItsFileOrTheCapIsRefusedBeforeAllocating)
{
    struct Case
    {
        quint32 width;
        quint32 height;
        const char *reason;
    };
    // The cap is 134217728 pixels. 10000 x 10000 = 100000000 is under it, but the file holds only
    // the 10 x 10 page's 300 bytes of pixels. 60000 x 60000 = 3600000000 and 200000 x 1000 =
    // 200000000 are both over the cap.
    const Case cases[] = {
        {10000, 10000, "The page claims 10000 x 10000 pixels, more than the file can hold"},
        {60000, 60000,
         "The image claims 60000 x 60000 pixels, more than the program loads (134217728 pixels at most)"},
        {1u << 31, 1, "The page has no valid size"},
        {200000, 1000,
         "The image claims 200000 x 1000 pixels, more than the program loads (134217728 pixels at most)"},
    };
    const QString file = path(QStringLiteral("liar.tif"));
    {
        TiffWriter writer(file);
        writer.writePage(PatternImage(10, 10, QImage::Format_RGB888));
        writer.close();
    }
    QFile bytesFile(file);
    ASSERT_TRUE(bytesFile.open(QIODevice::ReadOnly));
    const QByteArray original = bytesFile.readAll();
    bytesFile.close();
    for (const Case &c : cases) {
        QByteArray bytes = original;
        PatchTag(bytes, TIFFTAG_IMAGEWIDTH, c.width);
        PatchTag(bytes, TIFFTAG_IMAGELENGTH, c.height);
        PatchTag(bytes, TIFFTAG_ROWSPERSTRIP, c.height);
        ASSERT_TRUE(bytesFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bytesFile.write(bytes);
        bytesFile.close();
        EXPECT_EQ(errorOf([&] { TiffReader(file).readPage(0); }),
                  QStringLiteral("Cannot read page 0 of \"%1\". %2").arg(file, QString::fromLatin1(c.reason)));
    }
}

} // namespace
