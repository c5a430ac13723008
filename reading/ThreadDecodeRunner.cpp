#include "reading/ThreadDecodeRunner.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <future>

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
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [&job, &failure, &finished, &loop] {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            // Posted to the caller's thread before the job counts as done: the quit can't
            // outlive the loop, whose destruction drops it if it is still queued.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            finished.set_value();
        },
        Qt::QueuedConnection);

    ++m_waits;
    loop.exec();
    // A quit of the whole application ends the loop early (and makes every later one return at
    // once): the rest of the job is waited for without serving the queue.
    done.wait();
    --m_waits;
    if (failure)
        std::rethrow_exception(failure);
}
