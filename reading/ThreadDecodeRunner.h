#pragma once

#include "reading/DecodeRunner.h"

#include <QThread>
#include <memory>

class QObject;

// Runs each decode on a worker thread of its own while the calling (GUI) thread goes on: the
// window keeps painting while libdmtx holds a page for up to its 500 ms bound, and each answer
// comes back through the main loop. One worker for the life of the runner; decodes run one
// after the other, in the order they were started.
class ThreadDecodeRunner : public DecodeRunner
{
public:
    ThreadDecodeRunner();
    ~ThreadDecodeRunner() override;
    ThreadDecodeRunner(const ThreadDecodeRunner &) = delete;
    ThreadDecodeRunner &operator=(const ThreadDecodeRunner &) = delete;

    Job startDecode(const QImage &image, const TDecodeOptions &options,
                    Priority priority = Priority::Pass) override;
    Job startAlone(const QImage &image, const TDecodeOptions &options) override;

protected:
    // Starts a decode that runs gate() on the worker first (tests hold the worker there).
    Job startGated(const QImage &image, const TDecodeOptions &options, std::function<void()> gate);

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;  // lives on m_thread; decodes are queued to it
    std::unique_ptr<QObject> m_context; // lives on the caller's thread; answers come through it
};
