#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The last guard of a close: once the window has closed, the program must end within a bound.
// If it has not (something below still waits), the watchdog says so on standard error and ends
// the process with kStatus. The recovery store is left as it stands on disk, so the next start
// offers what it holds. It runs on a thread of its own, since the main thread may be the one
// that is stuck.
class CloseWatchdog
{
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{30000};
    static constexpr int kStatus = 3;

    CloseWatchdog() = default;
    ~CloseWatchdog();
    CloseWatchdog(const CloseWatchdog &) = delete;
    CloseWatchdog &operator=(const CloseWatchdog &) = delete;

    // The limit: QUORVEL_CLOSE_LIMIT_MS when set to a number, else kDefaultLimit.
    static std::chrono::milliseconds LimitFromEnvironment();

    // Starts counting; a second call changes nothing.
    void start(std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_stopping = false;
    std::thread m_thread;
};
