#pragma once

#include "reading/DecodeRunner.h"

#include <QThread>
#include <map>
#include <memory>
#include <vector>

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
    DecodeAnswer takeAnswer(Job job) override;
    void whenAnswered(Job job, std::function<void()> then) override;
    void dropJob(Job job) override;
    bool isAnswered(Job job) const override;
    Job startAlone(const QImage &image, const TDecodeOptions &options) override;
    // A decode started here has no answer yet.
    bool isWaiting() const override;

protected:
    // Starts a decode that runs gate() on the worker first (tests hold the worker there).
    Job startGated(const QImage &image, const TDecodeOptions &options, std::function<void()> gate);
    // A job whose answer is there already (tests give a page a failure of their own).
    Job answeredJob(const DecodeAnswer &answer);

private:
    struct Pending {
        bool answered = false;
        DecodeAnswer answer;
        std::vector<std::function<void()>> waiters;
    };
    void answered(Job job, const DecodeAnswer &answer);

    QThread m_thread;
    std::unique_ptr<QObject> m_worker;  // lives on m_thread; decodes are queued to it
    std::unique_ptr<QObject> m_context; // lives on the caller's thread; answers come through it
    std::map<Job, Pending> m_jobs;
    Job m_lastJob = 0;
};
