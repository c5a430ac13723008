#include "support/HookedRunner.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

HookedRunner::Job HookedRunner::startDecode(const QImage &image, const TDecodeOptions &options, Priority)
{
    ++decodes;
    if (beforeDecode)
        beforeDecode();
    if (!whileWaiting)
        return startGated(image, options, {});
    auto open = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(0, [this, open] {
        // A copy: the hook may set whileWaiting again, which would destroy it while it runs.
        if (const std::function<void()> hook = whileWaiting)
            hook();
        *open = true;
    });
    return startGated(image, options, [open] {
        while (!*open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

HookedRunner::Job HookedRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    return startDecode(image, options);
}
