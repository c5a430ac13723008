/*
 * Ends a process that has not finished closing within a limit. start() launches a thread that
 * waits on m_ended until m_stopping is set or the limit passes. The destructor sets m_stopping
 * under the mutex, wakes the thread and joins it. So the normal end of the program is reaching
 * this object's destruction in time. If that doesn't happen, the thread reports and exits.
 */
#include "app/CloseWatchdog.h"

#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

CloseWatchdog::~CloseWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ended.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::chrono::milliseconds CloseWatchdog::LimitFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORVEL_CLOSE_LIMIT_MS", &ok);
    // Zero, a negative number or an unset variable all give kDefaultLimit.
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : kDefaultLimit;
}

void CloseWatchdog::start(std::chrono::milliseconds limit)
{
    // A running or finished-but-unjoined thread makes a later start a no-op.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, limit] {
        std::unique_lock lock(m_mutex);
        // The predicate covers a stop set before the wait began and spurious wakeups; true means
        // stopped in time.
        if (m_ended.wait_for(lock, limit, [this] { return m_stopping; }))
            return;
        std::fprintf(stderr,
                     "quorvel: the program did not end within %lld s of its window's close; "
                     "the recovery store is kept for the next start\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        std::fflush(stderr);
        // Nothing else of the program may run now: no destructor, no handler of exit().
        ::_exit(kStatus);
    });
}
