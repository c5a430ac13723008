#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// SIGTERM and SIGHUP (a shutdown, a logout, a closed terminal) as a request to close the
// window, on the same path as the operator's close: a pass is read to the end, a sheet read
// ahead is kept and the settings are saved once. A signal handler may do next to nothing: it
// writes one byte into a pipe, and the event loop turns that byte into requested(). One
// watcher per process. A second signal, or one after the watcher has gone, ends the program at
// once with kForcedStatus, the recovery store left as it stands.
class TerminationRequests : public QObject
{
    Q_OBJECT
public:
    static constexpr int kForcedStatus = 3;

    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;
    TerminationRequests(const TerminationRequests &) = delete;
    TerminationRequests &operator=(const TerminationRequests &) = delete;

signals:
    void requested();

private:
    void drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
