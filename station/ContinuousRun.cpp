#include "station/ContinuousRun.h"

#include <QMetaObject>
#include <exception>
#include <utility>

ContinuousRun::ContinuousRun(Steps steps, QObject *parent) : QObject(parent), m_steps(std::move(steps)) {}

bool ContinuousRun::queue(const std::function<void()> &step)
{
    if (m_stopped)
        return false;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, step, generation] {
            if (generation == m_generation && !m_stopped)
                step();
        },
        Qt::QueuedConnection);
    return true;
}

void ContinuousRun::queueRelease()
{
    // Not tied to the generation: the release of a stop must run whatever follows it.
    if (m_steps.release)
        QMetaObject::invokeMethod(this, m_steps.release, Qt::QueuedConnection);
}

bool ContinuousRun::scanEnded(bool continuousMode)
{
    return continuousMode && queue(m_steps.pass);
}

void ContinuousRun::passEnded()
{
    queue(m_steps.scan);
}

void ContinuousRun::stop()
{
    m_stopped = true;
    ++m_generation;
    if (!m_passRunning)
        queueRelease();
}

ContinuousRun::PassScope::PassScope(ContinuousRun &chain)
    : m_chain(chain), m_exceptionsAtStart(std::uncaught_exceptions())
{
    m_chain.m_passRunning = true;
}

ContinuousRun::PassScope::~PassScope()
{
    m_chain.m_passRunning = false;
    if (std::exchange(m_chain.m_clearDeferred, false) && m_chain.m_steps.clear) {
        // The chain stopped when clear was deferred. The release comes after the clear, which stops
        // the chain once more when it runs: the sheets scanned ahead are not emptied with the strip.
        QMetaObject::invokeMethod(&m_chain, m_chain.m_steps.clear, Qt::QueuedConnection);
    } else if (std::uncaught_exceptions() > m_exceptionsAtStart) {
        m_chain.stop();
    } else if (m_chain.m_stopped) {
        m_chain.queueRelease(); // stopped while the pass ran
    }
    if (m_chain.m_closeDeferred && m_chain.m_steps.close) {
        m_chain.m_closeDeferred = false;
        // After the handler that ran the pass has returned.
        QMetaObject::invokeMethod(&m_chain, m_chain.m_steps.close, Qt::QueuedConnection);
    }
}

bool ContinuousRun::deferUntilPassEnds(bool &deferred)
{
    stop();
    if (!m_passRunning)
        return false;
    deferred = true;
    return true;
}

bool ContinuousRun::deferClear()
{
    return deferUntilPassEnds(m_clearDeferred);
}

bool ContinuousRun::deferClose()
{
    return deferUntilPassEnds(m_closeDeferred);
}
