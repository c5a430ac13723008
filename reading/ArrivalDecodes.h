#pragma once

#include "reading/ArrivalPage.h"
#include "reading/DecodeRunner.h"
#include "strip/PageKey.h"

#include <deque>
#include <optional>

// The decodes started as sheets read ahead arrived (decode on arrival), until the pass takes
// them at their pages. Only with two decoders: one decodes the pass's page, the other the page
// on its way. A decode is taken only for the page it was made from, known by its key (the same
// id and revision: not turned or replaced since); the pass decodes any other page as before. What the pass never asks for (a page
// deleted from the strip, a clear) is dropped once more decodes wait than sheets can.
class ArrivalDecodes
{
public:
    // More than the sheets read ahead and the page the pass reads.
    static constexpr int kMostKept = 4;

    // runner: where the decodes run; not owned, may be null (nothing is started).
    void setRunner(DecodeRunner *runner);
    // Starts the first look's decode of a page that arrived, when the runner has two decoders
    // and the page could be made ready. True when it was started.
    bool start(const PageKey &key, const ArrivalPage &page, const TDecodeOptions &options);
    // The decode made on arrival for the page of this key, if any; it is then the caller's.
    std::optional<DecodeRunner::Job> take(const PageKey &key);
    // Every decode not taken is dropped.
    void dropAll();
    // How many pages the pass took from a decode on arrival.
    int taken() const { return m_taken; }
    int waiting() const { return int(m_started.size()); }

private:
    struct Started
    {
        PageKey key;
        DecodeRunner::Job job = 0;
    };
    DecodeRunner *m_runner = nullptr;
    std::deque<Started> m_started; // in the order the sheets arrived
    int m_taken = 0;
};
