#include "reading/ScanReadChain.h"

#include <QMetaObject>
#include <exception>
#include <utility>

ScanReadChain::ScanReadChain(Steps steps, QObject *parent) : QObject(parent), m_steps(std::move(steps)) {}

bool ScanReadChain::queue(const std::function<void()> &step)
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

void ScanReadChain::queueRelease()
{
    // Not tied to the generation: the release of a stop must run whatever follows it.
    if (m_steps.release)
        QMetaObject::invokeMethod(this, m_steps.release, Qt::QueuedConnection);
}

bool ScanReadChain::scanEnded(bool continuousMode)
{
    return continuousMode && queue(m_steps.pass);
}

void ScanReadChain::passEnded()
{
    queue(m_steps.scan);
}

void ScanReadChain::stop()
{
    m_stopped = true;
    ++m_generation;
    if (!m_passRunning)
        queueRelease();
}

ScanReadChain::PassScope::PassScope(ScanReadChain &chain)
    : m_chain(chain), m_exceptionsAtStart(std::uncaught_exceptions())
{
    m_chain.m_passRunning = true;
}

ScanReadChain::PassScope::~PassScope()
{
    m_chain.m_passRunning = false;
    if (std::exchange(m_chain.m_clearHeld, false) && m_chain.m_steps.clear) {
        // The chain stopped when clear was held. The release comes after the clear, which stops
        // the chain once more when it runs: a sheet scanned ahead is not emptied with the strip.
        QMetaObject::invokeMethod(&m_chain, m_chain.m_steps.clear, Qt::QueuedConnection);
    } else if (std::uncaught_exceptions() > m_exceptionsAtStart) {
        m_chain.stop();
    } else if (m_chain.m_stopped) {
        m_chain.queueRelease(); // stopped while the pass ran
    }
    if (m_chain.m_closeHeld && m_chain.m_steps.close) {
        m_chain.m_closeHeld = false;
        // After the handler that ran the pass has returned.
        QMetaObject::invokeMethod(&m_chain, m_chain.m_steps.close, Qt::QueuedConnection);
    }
}

bool ScanReadChain::holdUntilPassEnds(bool &held)
{
    stop();
    if (!m_passRunning)
        return false;
    held = true;
    return true;
}

bool ScanReadChain::holdClear()
{
    return holdUntilPassEnds(m_clearHeld);
}

bool ScanReadChain::holdClose()
{
    return holdUntilPassEnds(m_closeHeld);
}
