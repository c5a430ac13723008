#pragma once

#include <functional>

// Where the decode of one page runs. This one runs it right here, on the calling thread, as
// the tests and the headless reader want it; ThreadDecodeRunner moves it off the GUI thread.
// Whatever the job throws leaves run() on the calling thread, so a failure reads the same
// wherever the decode ran.
class DecodeRunner
{
public:
    virtual ~DecodeRunner();
    // Runs job to its end. The job touches no widget: it fills data that the caller reads
    // once run() has returned.
    virtual void run(const std::function<void()> &job);
    // True while run() waits for a job that runs elsewhere.
    virtual bool isWaiting() const { return false; }
};
