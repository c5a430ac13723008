#pragma once

#include <QString>

#include <exception>

// The message of a failure that escaped a step of work: the error's own text, or "Unknown
// failure" when it carries none.
QString FailureMessage(std::exception_ptr failure);

// Runs a step of work that has nothing above it to catch what escapes (an event handler, a step
// the run queued): whatever escapes is handed to show as its message, and the step is abandoned,
// as the event loop can't carry exceptions.
template <typename Step, typename Show> void RunGuarded(Step &&step, Show &&show)
{
    try {
        step();
    } catch (...) {
        show(FailureMessage(std::current_exception()));
    }
}
