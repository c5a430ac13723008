/*
 * A decode runner whose test hooks run around each decode. refuseStart and beforeDecode run first.
 * A throwing beforeDecode yields an already answered failed job, and whileWaiting runs on the
 * event loop while the decode is held back.
 */
#include "support/HookedRunner.h"

#include "base/QuorvelError.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

HookedRunner::Job HookedRunner::startDecode(const QImage &image, const TDecodeOptions &options, Priority)
{
    // Counted before any hook, so refused or failed starts count too.
    ++decodes;
    if (refuseStart)
        refuseStart();
    if (beforeDecode) {
        try {
            beforeDecode();
        } catch (const std::exception &error) {
            DecodeAnswer failed;
            failed.failed = true;
            failed.failure = ErrorMessage(error);
            return answeredJob(failed);
        }
    }
    if (!whileWaiting)
        return startGated(image, options, {});
    // Shared with the gate, which polls it every millisecond until the hook has run and the held
    // flag clears.
    auto open = std::make_shared<std::atomic<bool>>(false);
    // A zero timer runs on the next pass of the event loop, so the hook runs only once control
    // returns there.
    QTimer::singleShot(0, [this, open] {
        // A copy: the hook may set whileWaiting again, which would destroy it while it runs.
        if (const std::function<void()> hook = whileWaiting)
            hook();
        *open = true;
    });
    return startGated(image, options, [open, hold = m_hold] {
        while (!*open || *hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

HookedRunner::Job HookedRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    // Takes the same path with the hooks, so alone requests also count in decodes.
    return startDecode(image, options);
}
