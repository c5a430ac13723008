#pragma once

#include <QObject>
#include <functional>

// Continuous mode: Start Scan and the reading pass start each other, one sheet per cycle,
// until a scan brings no page. Each next step is a queued call, so it starts after the current
// handler has returned: the steps keep their order and the stack stays as deep as it was at
// the first cycle, however many sheets the feeder holds.
//
// The chain only knows whether it goes on. What else waits for a pass (a clear, a close) is the
// session's state (StationController).
class ContinuousRun : public QObject
{
    Q_OBJECT
public:
    struct Steps
    {
        // Enables Start Scan and scans the next sheet.
        std::function<void()> scan;
        // Runs the reading pass over the strip.
        std::function<void()> pass;
    };

    explicit ContinuousRun(Steps steps, QObject *parent = nullptr);

    // The operator pressed Start Scan or the read button, and the session took the press: a
    // stopped chain runs again.
    void operatorStarted() { m_stopped = false; }

    // Start Scan's last step. In continuous mode the pass is queued; otherwise the chain ends.
    // True when a pass was queued.
    bool scanEnded(bool continuousMode);
    // The pass's last step, after a pass over a filled strip: the next scan is queued.
    void passEnded();

    // Clear, an error that ends a pass and a close request stop the chain: a step already
    // queued is dropped, and a step that is running queues nothing more.
    void stop();
    bool isStopped() const { return m_stopped; }
    // Steps queued and not run yet (one dropped by a stop counts until its turn has come).
    int stepsQueued() const { return m_queued; }

private:
    bool queue(const std::function<void()> &step);

    Steps m_steps;
    bool m_stopped = false;
    // Bumped by stop(): a queued step made before it finds another number and does nothing.
    quint64 m_generation = 0;
    int m_queued = 0;
};
