#pragma once

#include "reading/DecodeRunner.h"

#include <QThread>
#include <memory>

class QObject;

// Runs each decode on a worker thread of its own while the calling (GUI) thread waits in an
// event loop, so the window keeps painting while libdmtx holds a page for up to its 500 ms
// bound. One worker for the life of the runner; jobs run one after the other.
// An exception thrown by the job is carried back and thrown again from run(), on the calling
// thread, so the caller sees it at the same step as with the inline runner.
class ThreadDecodeRunner : public DecodeRunner
{
public:
    ThreadDecodeRunner();
    ~ThreadDecodeRunner() override;
    ThreadDecodeRunner(const ThreadDecodeRunner &) = delete;
    ThreadDecodeRunner &operator=(const ThreadDecodeRunner &) = delete;

    void run(const std::function<void()> &job) override;

    // True while run() waits for the worker.
    bool isWaiting() const override { return m_waits > 0; }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_worker; // lives on m_thread; jobs are queued to it
    int m_waits = 0;
};
