#include "support/HookedRunner.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

void HookedRunner::run(const std::function<void()> &job)
{
    ++decodes;
    if (beforeDecode)
        beforeDecode();
    if (!whileWaiting) {
        ThreadDecodeRunner::run(job);
        return;
    }
    std::atomic<bool> open{false};
    QTimer::singleShot(0, [this, &open] {
        // A copy: the hook may set whileWaiting again, which would destroy it while it runs.
        if (const std::function<void()> hook = whileWaiting)
            hook();
        open = true;
    });
    ThreadDecodeRunner::run([&open, &job] {
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job();
    });
}
