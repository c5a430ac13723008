// The window reading one ticket image file: what it shows, files and lists.
#include "support/HookedRunner.h"
#include "support/RecordingMessageSink.h"
#include "base/Clock.h"
#include "base/MessageSink.h"
#include "base/QuorvelError.h"
#include "app/start_u.h"
#include "imaging/BmpWriter.h"
#include "reading/DecodeRunner.h"
#include "reading/ProcessDecodeRunner.h"
#include "support/CleanCard.h"
#include "support/DmtxStandIn.h"
#include "support/FileBytes.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/ScopedEnv.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

const QDate kDay(2026, 12, 12);

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

struct DecodeFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordingMessageSink messages;
    std::unique_ptr<Tstart_f> window;
    QString exportFolder;
    QString dayFolder;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        qputenv("HOME", dir.path().toUtf8());
        SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30)); });
        window = std::make_unique<Tstart_f>(messages, dir.filePath(QStringLiteral("Quorvel.ini")),
                                            QStringLiteral(QUORVEL_BINARY_DIR));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        exportFolder = dir.filePath(QStringLiteral("export"));
        dayFolder = exportFolder + QStringLiteral("/12122026");
        QDir().mkpath(dayFolder);
        window->patch_export->setText(exportFolder);
    }
    void TearDown() override
    {
        window.reset();
        SetClockForTesting({});
    }

    // The window's handler, and the end of its page's reading.
    void read(const QString &path)
    {
        window->DecodeImageFile(path);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->station().readsImageFile(); }, 60000));
    }

    // A page image as the reading pass writes it: 740 x 480, 24-bit BMP. A clean card, so the
    // search ends by itself long before the read's 500 ms bound, however busy the machine.
    QString pageFile(const QList<QByteArray> &codes,
                     const QString &name = QStringLiteral("zel_0.bmp"))
    {
        const QImage page = CleanCard(codes, 7);
        const QString path = dir.filePath(name);
        BmpWriter::Write(page, path);
        return path;
    }
};

TEST_F(DecodeFixture, ReadTicketIsShownFiledAndListed)
{
    const QString page = pageFile({"TCK-42"});
    read(page);
    EXPECT_TRUE(window->imgScan->isVisible());
    EXPECT_EQ(window->imgScan->size(), QSize(740, 480));
    EXPECT_FALSE(window->shpSelector->isVisible());
    EXPECT_EQ(window->memScanResults->toPlainText(), "TCK-42");
    EXPECT_EQ(window->dataList(), QStringList{"TCK-42"});
    EXPECT_EQ(window->data_list->toPlainText(), "TCK-42");
    EXPECT_TRUE(messages.messages.isEmpty());
    // The filed image is the page file as loaded, byte for byte.
    EXPECT_EQ(ReadFileBytes(dayFolder + "/TCK-42.bmp"), ReadFileBytes(page));
}

TEST_F(DecodeFixture, NoSymbolLeavesTheImageShownAndNothingFiled)
{
    read(pageFile({"FIRST"}, QStringLiteral("a.bmp")));
    read(pageFile({}, QStringLiteral("b.bmp")));
    EXPECT_TRUE(window->imgScan->isVisible());
    EXPECT_TRUE(window->memScanResults->toPlainText().isEmpty());
    EXPECT_EQ(window->dataList(), QStringList{"FIRST"});
    // The page that gave nothing is kept for review, beside the day folder.
    EXPECT_EQ(filesUnder(exportFolder),
              (QStringList{"12122026/FIRST.bmp", "review/12122026/153000_1_unread.png", "review/12122026/review.tsv"}));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(DecodeFixture, SameCodeTwiceIsListedTwice)
{
    read(pageFile({"AGAIN"}, QStringLiteral("a.bmp")));
    read(pageFile({"AGAIN"}, QStringLiteral("b.bmp")));
    EXPECT_EQ(window->dataList(), (QStringList{"AGAIN", "AGAIN"}));
    EXPECT_EQ(window->data_list->toPlainText(), "AGAIN\nAGAIN");
    // The first image is kept for review before the second replaces it.
    EXPECT_EQ(filesUnder(exportFolder),
              (QStringList{"12122026/AGAIN.bmp", "review/12122026/153000_1_AGAIN.bmp", "review/12122026/review.tsv"}));
}

TEST_F(DecodeFixture, SpacesAroundTheCodeAreDroppedInsideKept)
{
    read(pageFile({"\x01 TWO WORDS\t"}));
    EXPECT_EQ(window->dataList(), QStringList{"TWO WORDS"});
    EXPECT_TRUE(QFile::exists(dayFolder + "/TWO WORDS.bmp"));
}

TEST_F(DecodeFixture, TwoSymbolsShowTheErrorAndListNothing)
{
    read(pageFile({"LEFT", "RIGHT"}));
    EXPECT_EQ(window->memScanResults->toPlainText().split('\n').size(), 2);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : Cannot create file \"")));
    EXPECT_TRUE(window->dataList().isEmpty());
    EXPECT_TRUE(window->data_list->toPlainText().isEmpty());
    // Refused: the code can't be a file name.
    EXPECT_EQ(filesUnder(exportFolder),
              (QStringList{"review/12122026/153000_1_refused.png", "review/12122026/review.tsv"}));
}

TEST_F(DecodeFixture, MissingDayFolderShowsTheFileCreationError)
{
    QDir(dayFolder).removeRecursively();
    read(pageFile({"LOST"}));
    EXPECT_EQ(
        messages.messages,
        QStringList{
            QStringLiteral("error : Cannot create file \"%1/LOST.bmp\". No such file or directory")
                .arg(dayFolder)});
    EXPECT_TRUE(window->dataList().isEmpty());
}

TEST_F(DecodeFixture, MissingLibraryShowsItsErrorForThePage)
{
    const QString page = pageFile({"UNREAD"});
    window->memScanResults->setPlainText(QStringLiteral("left over"));
    {
        const ScopedDmtxLibraryFile none(dir.filePath(QStringLiteral("no-libdmtx.so")));
        read(page);
    }
    SymbolFactory::UseSystemLibdmtx();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : ")));
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("not loaded")))
        << messages.messages[0].toStdString();
    EXPECT_TRUE(window->memScanResults->toPlainText().isEmpty());
    EXPECT_TRUE(window->dataList().isEmpty());
    EXPECT_TRUE(window->imgScan->isVisible());
}

TEST_F(DecodeFixture, TheExportFolderIsTakenAtTheFilingAfterTheDecode)
{
    const QString otherFolder = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(otherFolder + QStringLiteral("/12122026"));
    // The operator picks another folder while the page decodes on the worker.
    auto runner = std::make_unique<HookedRunner>();
    runner->whileWaiting = [&] { window->patch_export->setText(otherFolder); };
    window->setDecodeRunner(std::move(runner));
    read(pageFile({"LATE"}));
    EXPECT_EQ(window->dataList(), QStringList{"LATE"});
    EXPECT_TRUE(QFile::exists(otherFolder + QStringLiteral("/12122026/LATE.bmp")));
    EXPECT_TRUE(filesUnder(exportFolder).isEmpty());
}

TEST_F(DecodeFixture, AFailureInTheDecodeHelperIsShownAsOnTheWindowsOwn)
{
    // The program's runner is the helper process: the library's failure comes back at the same
    // step with the same text, and the helper, which tried to load the library, adds why not.
    const QString page = pageFile({"UNREAD"});
    {
        const ScopedDmtxLibraryFile none(dir.filePath(QStringLiteral("no-libdmtx.so")));
        read(page);
        window->setDecodeRunner(std::make_unique<DecodeRunner>());
        read(page);
    }
    SymbolFactory::UseSystemLibdmtx();
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[1].endsWith(QStringLiteral("not loaded")))
        << messages.messages[1].toStdString();
    EXPECT_TRUE(messages.messages[0].startsWith(messages.messages[1] + QStringLiteral(" (")))
        << messages.messages[0].toStdString();
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("no-libdmtx.so")));
}

TEST_F(DecodeFixture, APageThatCrashesTheDecoderIsShownAsAnErrorAndTheNextPageIsRead)
{
    // The window's own runner: the helper beside the program, here with the real library.
    read(pageFile({"BEFORE"}, QStringLiteral("a.bmp")));
    QImage marked(740, 480, QImage::Format_RGB888);
    marked.fill(Qt::white);
    marked.setPixelColor(0, 0, QColor(255, 0, 255)); // the stand-in aborts on this page
    const QString markedFile = dir.filePath(QStringLiteral("b.bmp"));
    BmpWriter::Write(marked, markedFile);
    {
        // A helper that starts now loads the stand-in.
        const ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
        const ScopedEnv abortOnMark("DMTX_STANDIN_ABORT_ON_MAGENTA", "1");
        window->setDecodeRunner(MakePageDecodeRunner(QStringLiteral(QUORVEL_BINARY_DIR)));
        read(markedFile);
    }
    SymbolFactory::UseSystemLibdmtx();
    read(pageFile({"AFTER"}, QStringLiteral("c.bmp")));

    EXPECT_EQ(messages.messages,
              QStringList{"error : The decoder stopped while reading this page (signal 6); it has "
                          "been restarted"});
    EXPECT_EQ(window->dataList(), (QStringList{"BEFORE", "AFTER"}));
    EXPECT_EQ(window->data_list->toPlainText(), "BEFORE\nAFTER");
    EXPECT_TRUE(QFile::exists(dayFolder + "/BEFORE.bmp"));
    EXPECT_TRUE(QFile::exists(dayFolder + "/AFTER.bmp"));
}

TEST_F(DecodeFixture, AMissingOrUnreadableFileEndsTheReadInTheErrorBox)
{
    // The load's failure ends the page's reading before anything is shown or decoded: it is
    // the error box's, not a page's "error : ".
    read(dir.filePath(QStringLiteral("none.bmp")));
    const QString junk = dir.filePath(QStringLiteral("junk.bmp"));
    WriteFileBytes(junk, QByteArray(100, 'x'));
    read(junk);
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(messages.errors.size(), 2);
    EXPECT_TRUE(window->dataList().isEmpty());
}

} // namespace
