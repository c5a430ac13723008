// The reading pass over a strip, on real files in a work folder of the test's own, with real
// libdmtx reading symbols made by its own encoder.
#include "base/FileRemoval.h"
#include "base/QuorvelError.h"
#include "base/WorkFolder.h"
#include "imaging/ImageFile.h"
#include "reading/BlockingDecode.h"
#include "reading/ReadingPass.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/SymbolFactory.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Removes for real and records every removal it is asked for, in order. Paths in refuseOnce
// fail their next removal, as a file still held open by another program does.
class RecordingRemover : public FileRemover
{
public:
    bool remove(const QString &path) override
    {
        attempts.append(path);
        if (refuseOnce.removeOne(path))
            return false;
        return FileRemover::remove(path);
    }
    QStringList attempts;
    QStringList refuseOnce;
};

QStringList workFolderEntries()
{
    QStringList entries = QDir(WorkFolderPath()).entryList(QDir::Files | QDir::Hidden);
    entries.sort();
    return entries;
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

struct PassFixture : ::testing::Test
{
    QTemporaryDir tmp;
    StripPages pages;
    QStringList decoded;   // page image paths, in the order DecodeImageFile was called
    QStringList codes;     // ticket codes read from them
    QList<QSize> sizes;    // page image sizes as read back
    QStringList shown;     // message boxes
    int scans = 0;
    std::function<void(const QString &)> onDecode;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override { qputenv("TMPDIR", tmp.path().toUtf8()); }
    void TearDown() override { qunsetenv("TMPDIR"); }

    ReadingPass::Seams seams()
    {
        return {pages,
                [this](QString path, QImage, PageKey) -> Task<void> {
                    decoded.append(path);
                    if (onDecode)
                        onDecode(path);
                    // As the window does: load the page image (a missing one ends the pass),
                    // decode it for real.
                    const QImage image = LoadTicketImage(path);
                    sizes.append(image.size());
                    codes.append(TicketCodeOf(DecodeTicket(image, TicketDecodeOptions())));
                    co_return;
                },
                [this] { ++scans; },
                [this](QString text) -> Task<void> {
                    shown.append(text);
                    co_return;
                }};
    }

    // The pass to its end (each page's reading and each box end at once here).
    ReadingPass::Outcome read(FileRemover *remover = nullptr)
    {
        ReadingPass pass(seams(), remover);
        return WaitForTask(pass.run());
    }
};

TEST_F(PassFixture, TwelvePagesAreReadInStripOrderAndTheWorkFolderIsLeftClean)
{
    QStringList expectedCodes, expectedPaths;
    for (int i = 0; i < 12; ++i) {
        const QByteArray code = "PAGE-" + QByteArray::number(i);
        pages.appendImage(CleanCard({code}, 6));
        expectedCodes.append(QString::fromLatin1(code));
        expectedPaths.append(WorkFolderPath(QStringLiteral("zel_%1.bmp").arg(i)));
    }
    EXPECT_EQ(read(), ReadingPass::Outcome::Read);

    EXPECT_EQ(decoded, expectedPaths);
    EXPECT_EQ(codes, expectedCodes);
    EXPECT_EQ(sizes, QList<QSize>(12, QSize(740, 480)));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(pages.imageCount(), 0);
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(workFolderEntries().isEmpty()) << workFolderEntries().join(' ').toStdString();
}

TEST_F(PassFixture, EmptyStripSaysNoImageAndTouchesNothing)
{
    EXPECT_EQ(read(), ReadingPass::Outcome::NoImage);
    EXPECT_EQ(shown, QStringList{"No Image !"});
    EXPECT_FALSE(QFileInfo::exists(WorkFolderPath()));
    EXPECT_TRUE(decoded.isEmpty());
    EXPECT_EQ(scans, 0);
}

TEST_F(PassFixture, WorkFilesAreRemovedByTheMasksInTheirOrder)
{
    const auto work = [](const char *name) { return WorkFolderPath(QString::fromLatin1(name)); };
    // Leftovers of an earlier run, for the pre-clean...
    for (const char *name : {"zel_a.jpg", "a_old.pdf", "zel_tmp.tif", "keep.jpg"})
        touch(work(name));
    RecordingRemover remover;
    // ... and files that appear while the page is read, for the post-clean. The strip TIFF
    // resists its first removal, so the second call by the same name shows.
    onDecode = [&](const QString &) {
        for (const char *name : {"b_old.tif", "b_old.pdf", "temp/c.tif", "temp/c.pdf", "temp/keep.bmp"})
            touch(work(name));
        remover.refuseOnce.append(work("zel_tmp.tif"));
    };
    pages.appendImage(CleanCard({"MASKS"}));
    read(&remover);

    EXPECT_EQ(remover.attempts, (QStringList{work("zel_a.jpg"), work("a_old.pdf"), work("zel_tmp.tif"),
                                             work("zel_tmp.tif"), work("zel_0.bmp"), work("zel_tmp.tif"),
                                             work("b_old.tif"), work("b_old.pdf"), work("temp/c.tif"),
                                             work("temp/c.pdf")}));
    EXPECT_EQ(workFolderEntries(), QStringList{"keep.jpg"});
    EXPECT_TRUE(QFileInfo::exists(work("temp/keep.bmp")));
    EXPECT_EQ(scans, 1);
}

TEST_F(PassFixture, APageThatCannotBeReadBackEndsThePassKeepingFilesAndPages)
{
    for (const QByteArray code : {"ONE", "TWO", "THREE"})
        pages.appendImage(CleanCard({code}));
    // While the first page is read, the strip TIFF loses everything past its first page.
    onDecode = [&](const QString &) {
        if (decoded.size() != 1)
            return;
        QFile strip(ReadingPass::StripTiffPath());
        ASSERT_TRUE(strip.open(QIODevice::ReadWrite));
        ASSERT_TRUE(strip.resize(4096));
    };
    EXPECT_THROW(read(), QuorvelError);

    EXPECT_EQ(codes, QStringList{"ONE"});
    EXPECT_EQ(pages.imageCount(), 3);
    EXPECT_EQ(workFolderEntries(), (QStringList{"zel_0.bmp", "zel_tmp.tif"}));
    EXPECT_EQ(scans, 0);
}

TEST_F(PassFixture, AMissingPageImageEndsThePassKeepingTheStrip)
{
    pages.appendImage(CleanCard({"GONE"}));
    pages.appendImage(CleanCard({"NEVER"}));
    onDecode = [](const QString &path) { QFile::remove(path); };
    EXPECT_THROW(read(), QuorvelError);
    EXPECT_EQ(decoded.size(), 1);
    EXPECT_EQ(pages.imageCount(), 2);
    EXPECT_EQ(workFolderEntries(), QStringList{"zel_tmp.tif"});
    EXPECT_EQ(scans, 0);
}

TEST_F(PassFixture, ANarrowPageIsReadTurnedAQuarterClockwise)
{
    // An upright ticket: the symbol on a portrait card, a dark bar along the card's left edge.
    QImage portrait(480, 740, QImage::Format_RGB888);
    portrait.fill(Qt::white);
    {
        QPainter painter(&portrait);
        painter.fillRect(0, 0, 40, 740, Qt::black);
        painter.drawImage(120, 250, SymbolFactory::encode("UPRIGHT"));
    }
    pages.appendImage(portrait);
    QImage pageImage;
    onDecode = [&](const QString &path) { pageImage = LoadImageFile(path); };
    read();

    ASSERT_EQ(pageImage.size(), QSize(740, 480));
    // The left edge became the top edge.
    EXPECT_LT(qGray(pageImage.pixel(370, 10)), 60);
    EXPECT_GT(qGray(pageImage.pixel(370, 470)), 200);
    EXPECT_GT(qGray(pageImage.pixel(5, 240)), 200);
    EXPECT_EQ(codes, QStringList{"UPRIGHT"});
}

TEST_F(PassFixture, ARefusedWorkFolderEndsThePassBeforeAnyFile)
{
    QDir(tmp.path()).mkdir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("elsewhere")), WorkFolderPath().chopped(1)));
    pages.appendImage(CleanCard({"X"}));
    EXPECT_THROW(read(), QuorvelError);
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_EQ(pages.imageCount(), 1);
    EXPECT_EQ(scans, 0);
}

} // namespace
