// The window's reading pass and continuous mode: the read button, the chain with Start Scan,
// what the window serves while a page decodes, and a close request in the middle of a run.
// Start Scan's acquisition is a stand-in here that feeds clean cards into the strip.
#include "app/Clock.h"
#include "app/MessageSink.h"
#include "app/WorkFolder.h"
#include "app/start_u.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "reading/ThreadDecodeRunner.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SymbolFactory.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QDate kDay(2026, 12, 12);

// Runs the decode here and, once per page, calls a hook of the test before the decode.
class HookedRunner : public DecodeRunner
{
public:
    std::function<void()> beforeDecode;
    void run(const std::function<void()> &job) override
    {
        if (beforeDecode)
            beforeDecode();
        job();
    }
};

// The program's worker thread, held at a gate until the test, running inside the window's wait,
// has done what it wants to do there.
class GatedRunner : public ThreadDecodeRunner
{
public:
    std::function<void()> whileWaiting;
    void run(const std::function<void()> &job) override
    {
        std::atomic<bool> open{false};
        QTimer::singleShot(0, [this, &open] {
            if (whileWaiting)
                whileWaiting();
            open = true;
        });
        ThreadDecodeRunner::run([&open, &job] {
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job();
        });
    }
};

struct PassWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    RecordingMessageSink messages;
    std::unique_ptr<Tstart_f> window;
    QString dayFolder;
    QList<QImage> feeder; // the sheets the stand-in scan brings, one per Start Scan
    int acquisitions = 0;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30)); });
        window = std::make_unique<Tstart_f>(messages, settingsPath(), QStringLiteral(QUORVEL_BINARY_DIR));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QString exportFolder = dir.filePath(QStringLiteral("export"));
        dayFolder = exportFolder + QStringLiteral("/12122026");
        QDir().mkpath(dayFolder);
        window->patch_export->setText(exportFolder);
        window->setAcquireForTesting([this] {
            if (acquisitions++ >= feeder.size())
                return false;
            window->ImageEnMView1->pages().appendImage(feeder.at(acquisitions - 1));
            return true;
        });
    }
    void TearDown() override
    {
        window.reset();
        SetClockForTesting({});
        qunsetenv("TMPDIR");
    }
    QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.ini")); }
    StripPages &pages() { return window->ImageEnMView1->pages(); }
    static QStringList workFiles() { return QDir(WorkFolderPath()).entryList(QDir::Files); }
    // Lets the queue run until the run has come to rest.
    void settle()
    {
        for (int idle = 0; idle < 5;) {
            const int before = acquisitions + int(messages.messages.size()) + int(window->dataList().size());
            QTest::qWait(20);
            const int after = acquisitions + int(messages.messages.size()) + int(window->dataList().size());
            idle = (before == after && !window->chain().isPassRunning()) ? idle + 1 : 0;
        }
    }
};

TEST_F(PassWindowFixture, ReadButtonReadsEveryPageGoesOnAfterAFailedFilingAndStartsAScan)
{
    window->setDecodeRunner(std::make_unique<DecodeRunner>());
    pages().appendImage(CleanCard({"W-1"}));
    pages().appendImage(CleanCard({"LEFT", "RIGHT"})); // two codes: no file can be named so
    pages().appendImage(CleanCard({"W-3"}));
    window->cxButton3->click();

    EXPECT_EQ(window->dataList(), (QStringList{"W-1", "W-3"}));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : Cannot create file \"")));
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    // The scan is queued: it starts once the handler has returned.
    EXPECT_EQ(acquisitions, 0);
    settle();
    EXPECT_EQ(acquisitions, 1);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PassWindowFixture, OneStartScanInContinuousModeFilesEverySheetThenSaysNoImage)
{
    // The program's own runner: each decode on the worker thread.
    for (int i = 0; i < 3; ++i)
        feeder.append(CleanCard({"FEED-" + QByteArray::number(i)}));
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle();

    EXPECT_EQ(window->dataList(), (QStringList{"FEED-0", "FEED-1", "FEED-2"}));
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_EQ(acquisitions, 4);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/FEED-%1.bmp").arg(i)),
                  BmpWriter::Encode(NormalizePage(feeder[i])))
            << i;
}

TEST_F(PassWindowFixture, AnErrorThatEndsThePassKeepsThePagesAndTheWorkFilesAndStopsTheChain)
{
    window->setDecodeRunner(std::make_unique<DecodeRunner>());
    feeder.append(CleanCard({"UNUSED"}));
    pages().appendImage(CleanCard({"E-1"}));
    pages().appendImage(CleanCard({"E-2"}));
    // The first page image goes while the queue runs after it was written.
    QTimer::singleShot(0, [] { QFile::remove(WorkFolderPath(QStringLiteral("zel_0.bmp"))); });
    window->scan_auto_feed->setChecked(true);
    window->cxButton3->click();
    settle();

    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("zel_0.bmp"))) << messages.errors[0].toStdString();
    EXPECT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(workFiles(), QStringList{"zel_tmp.tif"});
    EXPECT_EQ(acquisitions, 0);
    EXPECT_TRUE(window->dataList().isEmpty());
}

TEST_F(PassWindowFixture, WhileAPageDecodesOnlyTheGridAndTheExportAreServed)
{
    auto runner = std::make_unique<GatedRunner>();
    GatedRunner *gated = runner.get();
    runner->setWaitFilter(window.get());
    window->setDecodeRunner(std::move(runner));
    pages().appendImage(CleanCard({"WAIT-1"}));
    const QString typedBefore = window->patch_export->text();
    bool waited = false;
    gated->whileWaiting = [&] {
        waited = window->decodeRunner().isWaiting();
        QTest::mouseClick(window->cxButton1, Qt::LeftButton);
        QTest::mouseClick(window->cxButton3, Qt::LeftButton);
        QTest::mouseClick(window->cxButton2, Qt::LeftButton);
        window->patch_export->setFocus();
        QTest::keyClicks(window->patch_export, QStringLiteral("xyz"));
        window->grids->setFocus();
        QTest::keyClick(window->grids, Qt::Key_Up);
        gated->whileWaiting = nullptr;
    };
    window->cxButton3->click();

    EXPECT_TRUE(waited);
    EXPECT_EQ(window->grids->value(), 2);
    EXPECT_EQ(window->patch_export->text(), typedBefore);
    EXPECT_EQ(window->dataList(), QStringList{"WAIT-1"});
    // Neither the press of Start Scan nor a second pass nor clear did anything.
    EXPECT_EQ(acquisitions, 0);
    EXPECT_FALSE(window->chain().isStopped());
    settle();
    EXPECT_EQ(acquisitions, 1);
}

TEST_F(PassWindowFixture, ACloseRequestInTheMiddleOfARunEndsItAfterThePassWithOneSave)
{
    auto runner = std::make_unique<HookedRunner>();
    HookedRunner *hooked = runner.get();
    window->setDecodeRunner(std::move(runner));
    for (int i = 0; i < 5; ++i)
        feeder.append(CleanCard({"RUN-" + QByteArray::number(i)}));
    int decodes = 0;
    hooked->beforeDecode = [&] {
        if (++decodes == 2) {
            window->close();
            // Held: the window stays until the pass has ended.
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(QFile::exists(settingsPath()) &&
                         window->settingsStore().savedSinceRestore());
        }
    };
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle();

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(acquisitions, 2);
    EXPECT_EQ(window->dataList(), (QStringList{"RUN-0", "RUN-1"}));
    EXPECT_TRUE(window->settingsStore().savedSinceRestore());
    ASSERT_TRUE(QFile::remove(settingsPath()));
    window.reset();
    EXPECT_FALSE(QFile::exists(settingsPath())) << "saved a second time";
}

} // namespace
