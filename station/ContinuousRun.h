#pragma once

#include <QObject>
#include <functional>

// Continuous mode: Start Scan and the reading pass start each other, one sheet per cycle,
// until a scan brings no page. Each next step is a queued call, so it starts after the current
// handler has returned: the steps keep their order and the stack stays as deep as it was at
// the first cycle, however many sheets the feeder holds.
//
// The chain also keeps the state that the window blocks on while a pass runs, and defers a
// close request until the pass has ended.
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
        // Carries out a close request that was deferred while a pass ran.
        std::function<void()> close;
        // The chain has stopped and no pass runs: the sheets scanned ahead for the next cycles go
        // into the strip now (optional).
        std::function<void()> release = {};
        // Carries out a clear that was deferred while a pass ran (optional). It stops the chain
        // again, so a release follows it: the sheets scanned ahead become the strip's only pages.
        std::function<void()> clear = {};
    };

    explicit ContinuousRun(Steps steps, QObject *parent = nullptr);

    // The operator pressed Start Scan or the read button: a stopped chain runs again. A press
    // that the running pass blocks, or one after a close request, changes nothing.
    void operatorStarted()
    {
        if (!m_passRunning && !m_closeDeferred)
            m_stopped = false;
    }

    // Start Scan's last step. In continuous mode the pass is queued; otherwise the chain ends.
    // True when a pass was queued.
    bool scanEnded(bool continuousMode);
    // The pass's last step, after a pass over a filled strip: the next scan is queued.
    void passEnded();

    // Clear, an error that ends a pass and a close request stop the chain: a step already
    // queued is dropped, and a step that is running queues nothing more. Steps::release follows
    // as a queued call, once no pass is running.
    void stop();
    bool isStopped() const { return m_stopped; }

    // Marks a pass as running for its lifetime. A pass that ends with an exception stops the
    // chain; a close request deferred meanwhile is carried out once the pass has ended.
    class PassScope
    {
    public:
        explicit PassScope(ContinuousRun &chain);
        ~PassScope();
        PassScope(const PassScope &) = delete;
        PassScope &operator=(const PassScope &) = delete;

    private:
        ContinuousRun &m_chain;
        int m_exceptionsAtStart;
    };
    bool isPassRunning() const { return m_passRunning; }

    // A close request: the chain stops. True when the close must wait for the running pass to
    // end (it is then carried out through Steps::close, once).
    bool deferClose();
    bool isCloseDeferred() const { return m_closeDeferred; }
    // Clear pressed while a pass runs: the chain stops now, and the clear is carried out through
    // Steps::clear, once, when the pass has ended (before a deferred close). False when no pass runs:
    // the chain has stopped and the caller clears now.
    bool deferClear();
    bool isClearDeferred() const { return m_clearDeferred; }

private:
    bool queue(const std::function<void()> &step);
    // Stops the chain; while a pass runs, sets `deferred` (the request waits for its end) and is true.
    bool deferUntilPassEnds(bool &deferred);
    void queueRelease();

    Steps m_steps;
    bool m_stopped = false;
    bool m_passRunning = false;
    bool m_closeDeferred = false;
    bool m_clearDeferred = false;
    // Bumped by stop(): a queued step made before it finds another number and does nothing.
    quint64 m_generation = 0;
};
