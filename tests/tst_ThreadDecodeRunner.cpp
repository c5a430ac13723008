// The decode runner without the helper: each decode on a worker thread, its answer through the
// caller's queue, never inside the call that started it.
#include "reading/BlockingDecode.h"
#include "reading/ThreadDecodeRunner.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

int argc = 1;
char arg0[] = "tst_ThreadDecodeRunner";
char *argv[] = {arg0, nullptr};

// Answers each image with its width as the line, on whatever thread decodes it, and notes the
// threads; a width of 13 fails as a library fault would.
class WidthRunner : public ThreadDecodeRunner
{
  public:
    std::atomic<QThread *> decodedOn{nullptr};
    std::atomic<bool> hold{false};

  protected:
    DecodeAnswer decodeHere(const QImage &image, const TDecodeOptions &) override
    {
        decodedOn = QThread::currentThread();
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DecodeAnswer answer;
        if (image.width() == 13) {
            answer.failed = true;
            answer.failure = QStringLiteral("libdmtx is not loaded");
            return answer;
        }
        answer.symbols = {DecodedSymbol::OfText(QString::number(image.width()))};
        return answer;
    }
};

QImage Wide(int width)
{
    QImage image(width, 4, QImage::Format_Grayscale8);
    image.fill(255);
    return image;
}

TEST(ThreadDecodeRunner, TheAnswerComesThroughTheCallersQueueFromTheWorker)
{
    QCoreApplication app(argc, argv);
    WidthRunner runner;
    runner.hold = true;
    const DecodeRunner::Job job = runner.startDecode(Wide(40), TDecodeOptions());
    bool told = false;
    runner.whenAnswered(job, [&told] { told = true; });
    // Nothing is waited for in the call: the worker is still held.
    EXPECT_FALSE(told);
    EXPECT_FALSE(runner.isAnswered(job));
    EXPECT_TRUE(runner.isWaiting());
    runner.hold = false;
    WaitUntil([&told] { return told; });
    EXPECT_NE(runner.decodedOn.load(), QThread::currentThread());
    EXPECT_FALSE(runner.isWaiting());
    EXPECT_EQ(runner.takeAnswer(job).lines(), QStringList{"40"});
    // Taken: known no more.
    EXPECT_TRUE(runner.takeAnswer(job).failed);
}

TEST(ThreadDecodeRunner, AFailureIsThatPagesAnswerAndTheWorkerGoesOn)
{
    QCoreApplication app(argc, argv);
    WidthRunner runner;
    const DecodeRunner::Job failing = runner.startDecode(Wide(13), TDecodeOptions());
    const DecodeRunner::Job dropped = runner.startDecode(Wide(20), TDecodeOptions());
    const DecodeRunner::Job next = runner.startDecode(Wide(30), TDecodeOptions());
    runner.dropJob(dropped);
    const DecodeAnswer failed = WaitForAnswer(runner, failing);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.failure, QStringLiteral("libdmtx is not loaded"));
    EXPECT_EQ(WaitForAnswer(runner, next).lines(), QStringList{"30"});
    EXPECT_FALSE(runner.isAnswered(dropped));
    EXPECT_FALSE(runner.isWaiting());
}

TEST(ThreadDecodeRunner, ARunnerThatGoesWhileADecodeRunsEndsWithoutAnswering)
{
    QCoreApplication app(argc, argv);
    bool told = false;
    {
        WidthRunner runner;
        const DecodeRunner::Job job = runner.startDecode(Wide(40), TDecodeOptions());
        runner.whenAnswered(job, [&told] { told = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

} // namespace
