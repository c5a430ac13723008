// The decode runner of the program: the job on a worker thread, the caller serving its queue
// meanwhile, and the job's failure thrown again on the caller's thread.
#include "reading/ThreadDecodeRunner.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

int argc = 1;
char arg0[] = "tst_ThreadDecodeRunner";
char *argv[] = {arg0, nullptr};

TEST(ThreadDecodeRunner, RunsTheJobElsewhereWhileTheCallerServesItsQueue)
{
    QCoreApplication app(argc, argv);
    ThreadDecodeRunner runner;
    std::atomic<bool> served{false};
    QThread *jobThread = nullptr;
    bool waitingInTimer = false;
    // The job ends only once the caller has served a timer while it waited.
    QTimer::singleShot(0, [&] {
        waitingInTimer = runner.isWaiting();
        served = true;
    });
    QStringList lines;
    runner.run([&] {
        jobThread = QThread::currentThread();
        while (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lines.append(QStringLiteral("filled by the worker"));
    });
    EXPECT_NE(jobThread, QThread::currentThread());
    EXPECT_TRUE(waitingInTimer);
    EXPECT_FALSE(runner.isWaiting());
    EXPECT_EQ(lines, QStringList{"filled by the worker"});
}

TEST(ThreadDecodeRunner, AFailureOfTheJobLeavesRunOnTheCallersThread)
{
    QCoreApplication app(argc, argv);
    ThreadDecodeRunner runner;
    try {
        runner.run([] { throw std::runtime_error("libdmtx is not loaded"); });
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "libdmtx is not loaded");
    }
    // The worker is still there for the next page.
    int runs = 0;
    runner.run([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(ThreadDecodeRunner, AQuitOfTheApplicationDoesNotEndTheWaitBeforeTheJob)
{
    QCoreApplication app(argc, argv);
    ThreadDecodeRunner runner;
    std::atomic<bool> quitSent{false};
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        quitSent = true;
    });
    bool finished = false;
    runner.run([&] {
        while (!quitSent)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    });
    EXPECT_TRUE(finished);
}

} // namespace
