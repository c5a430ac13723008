#include "reading/ThreadDecodeRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <exception>

ThreadDecodeRunner::ThreadDecodeRunner() : m_worker(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("decode"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ThreadDecodeRunner::~ThreadDecodeRunner()
{
    // run() never returns before its job is done, so no job is left when the runner goes.
    m_thread.quit();
    m_thread.wait();
    // The worker object belongs to the finished thread; deleting it from here is safe now
    // that no event of that thread can reach it.
    m_worker.reset();
}

void ThreadDecodeRunner::run(const std::function<void()> &job)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(
        m_worker.get(),
        [&job, &failure, &done, &loop] {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
            // Posted to the loop's (the caller's) thread: everything the job wrote is seen
            // there once the loop has quit.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    QCoreApplication *app = QCoreApplication::instance();
    const bool filtering = m_waitFilter && app && m_waits == 0;
    if (filtering)
        app->installEventFilter(m_waitFilter);
    ++m_waits;
    // A quit meant for the whole application leaves the loop early: wait on until the job is
    // done. A quit of the job's that is still queued then goes with the loop object.
    while (!done.load())
        loop.exec();
    --m_waits;
    if (filtering)
        app->removeEventFilter(m_waitFilter);
    if (failure)
        std::rethrow_exception(failure);
}
