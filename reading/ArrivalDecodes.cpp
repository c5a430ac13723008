/*
 * Keeps up to kMostKept arrival decodes in arrival order, each with its page's key: a fifth start
 * drops the oldest from the runner, take hands one over and forgets it, and dropAll or a new
 * runner drops the rest.
 */
#include "reading/ArrivalDecodes.h"

void ArrivalDecodes::setRunner(DecodeRunner *runner)
{
    // Dropped while m_runner still points at the old runner, so the old jobs go to the runner that
    // started them.
    dropAll();
    m_runner = runner;
}

bool ArrivalDecodes::start(const PageKey &key, const ArrivalPage &page, const TDecodeOptions &options)
{
    if (!m_runner || m_runner->decoders() < 2 || page.pageImage.isNull() || key.isNull())
        return false;
    m_started.push_back({key, m_runner->startDecode(page.pageImage, options, DecodeRunner::Priority::Arrival)});
    while (int(m_started.size()) > kMostKept) {
        m_runner->dropJob(m_started.front().job);
        m_started.pop_front();
    }
    return true;
}

std::optional<DecodeRunner::Job> ArrivalDecodes::take(const PageKey &key)
{
    if (key.isNull())
        return std::nullopt;
    for (auto it = m_started.begin(); it != m_started.end(); ++it) {
        if (it->key != key)
            continue;
        const DecodeRunner::Job job = it->job;
        m_started.erase(it);
        ++m_taken;
        return job;
    }
    return std::nullopt;
}

void ArrivalDecodes::dropAll()
{
    for (const Started &started : m_started)
        if (m_runner)
            m_runner->dropJob(started.job);
    m_started.clear();
}
