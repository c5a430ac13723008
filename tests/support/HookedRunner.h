#pragma once

#include "reading/ThreadDecodeRunner.h"

#include <atomic>
#include <functional>
#include <memory>

// The program's worker thread with hooks of the test: one on the calling thread before each
// page's decode is handed over (what it throws is that decode's failure, as a library fault's
// would be), one whose throw leaves the hand-over itself (a fault of the runner's own, which ends
// the pass), and one that runs from the caller's queue while the worker is held at a gate until it
// is done, and for as long after as holdGate is set.
class HookedRunner : public ThreadDecodeRunner
{
  public:
    std::function<void()> beforeDecode;
    std::function<void()> refuseStart;
    std::function<void()> whileWaiting;
    int decodes = 0;
    Job startDecode(const QImage &image, const TDecodeOptions &options, Priority priority = Priority::Pass) override;
    Job startAlone(const QImage &image, const TDecodeOptions &options) override;
    ~HookedRunner() override { setHoldGate(false); }

    // Holds each decode at its gate after whileWaiting, until released.
    void setHoldGate(bool hold) { *m_hold = hold; }

  private:
    std::shared_ptr<std::atomic<bool>> m_hold = std::make_shared<std::atomic<bool>>(false);
};
