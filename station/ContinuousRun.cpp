/*
 * Runs each step of continuous mode as a call queued on this object. stop() bumps a generation, so
 * a call queued before it finds a stale number and skips its step, while the counter still drops
 * when that call comes due.
 */
#include "station/ContinuousRun.h"

#include <QMetaObject>
#include <utility>

ContinuousRun::ContinuousRun(Steps steps, QObject *parent) : QObject(parent), m_steps(std::move(steps)) {}

bool ContinuousRun::queue(const std::function<void()> &step)
{
    if (m_stopped)
        return false;
    const quint64 generation = m_generation;
    ++m_queued;
    QMetaObject::invokeMethod(
        this,
        [this, step, generation] {
            --m_queued;
            if (generation == m_generation && !m_stopped)
                step();
        },
        Qt::QueuedConnection);
    return true;
}

bool ContinuousRun::scanEnded(bool continuousMode)
{
    // The && short-circuits: outside continuous mode nothing is queued and false returns.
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
}
