#include "app/TerminationRequests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's two ends; the write end is all a signal handler touches.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_requests = 0;

void onSignal(int)
{
    // A second request while the first is carried out: the program ends now, leaving the
    // recovery store as it stands for the next start. Only async-signal-safe calls here.
    const sig_atomic_t before = g_requests;
    g_requests = before + 1;
    // Also once the watcher has gone (the program is ending): nothing would turn the request
    // into a close any more.
    if (before > 0 || g_pipe[1] < 0) {
        static const char said[] = "quorvel: ended at a second termination request; the recovery store is kept\n";
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(TerminationRequests::kForcedStatus);
    }
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost by a write that fails.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationRequests::TerminationRequests(QObject *parent) : QObject(parent)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe, the signals keep their default: the program ends
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    if (g_pipe[0] < 0)
        return;
    // The handlers stay: a request from now on ends the program at once, as a second one does.
    const int readEnd = g_pipe[0];
    const int writeEnd = g_pipe[1];
    g_pipe[1] = -1;
    g_pipe[0] = -1;
    m_notifier.reset();
    ::close(readEnd);
    ::close(writeEnd);
}

void TerminationRequests::drain()
{
    char bytes[64];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit requested();
}
