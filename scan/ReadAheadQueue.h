#pragma once

#include "scan/SheetAcquirer.h"
#include "strip/PageKey.h"

#include <QString>
#include <deque>
#include <functional>

// The sheets read ahead in continuous mode, on the GUI thread: which are on their way, which are
// held, who waits for which, and whether the feeder goes on after them. It scans nothing itself:
// the station starts each sheet on the scan thread when told to and reports its arrival here;
// what follows (start the next, take it over, put it after the strip's last page) is answered.
//
// A sheet is Arriving from its start until its result comes, or Asked when an acquire() waits
// for it meanwhile; it is then Held until an acquire() takes it over or a release puts it into
// the strip. The chain itself is Feeding (each sheet that arrives with a page starts the next,
// up to `most` at once), Ended (the sheets out of the feeder still come; none is started after
// them), Released (no acquire() will come: each sheet goes after the strip's last page as it
// arrives) or Cancelled (a cancel or a close cut the scan on its way; nothing more is started).
// A queue that is empty again starts afresh at the next arm().
class ReadAheadQueue
{
public:
    enum class SheetState { Arriving, Asked, Held };
    enum class Chain { Feeding, Ended, Released, Cancelled };

    struct Sheet {
        SheetState state = SheetState::Arriving;
        SheetResult result; // once held
        PageKey key;        // the page it brought, once held
        QString source;     // the source and settings it was started with
        ScanSettings settings;
    };

    // What the station does after an arrival.
    struct Arrival {
        bool startNext = false; // start the next sheet now (before anyone hears of this one)
        bool announce = false;  // say that it is held ("Next sheet held")
        bool takeOver = false;  // the acquire() waiting for it takes it over now
        bool release = false;   // it goes into the strip now, with the held ones before it
    };

    // Whether the sheet after one from `source`, which showed whether it came from a feeder,
    // may be read ahead now (the station's settings and selected source decide).
    using FeedsAhead = std::function<bool(const QString &source, bool hasFeeder)>;

    ReadAheadQueue(int most, FeedsAhead feedsAhead);

    // A sheet from lastSource arrived by Start Scan and nothing is acquired now: whether the
    // next sheet is to be started. An empty queue starts a new chain (Feeding); otherwise the
    // chain goes on after its newest sheet, when that one is held and the chain still feeds.
    bool arm(const QString &lastSource, bool lastHasFeeder);
    // The station started a sheet on the scan thread.
    void started(const QString &source, const ScanSettings &settings);
    // The newest sheet's result came back; key: the page it brought.
    Arrival arrived(const SheetResult &result, PageKey key = {});
    // An acquire() asks for the oldest sheet: true when it is held and may be taken now; false
    // when it is still on its way (Asked: its arrival answers takeOver).
    bool ask();
    // The oldest sheet leaves the queue (taken over or released).
    Sheet takeOldest();
    // No acquire() will come for the sheets: from now on each goes into the strip as it arrives.
    void release();
    // A release may put the oldest sheet into the strip now: it is held and no acquire() has it.
    bool releasable() const;
    // Continuous mode ended, the device starts over: the sheets on their way still come, none
    // after them. A released chain stays released.
    void end();
    // The scan on its way was cancelled (a close, the station's end): nothing more is started.
    void cancel();

    bool empty() const { return m_sheets.empty(); }
    int size() const { return int(m_sheets.size()); }
    int held() const;
    const Sheet &oldest() const { return m_sheets.front(); }
    const Sheet &newest() const { return m_sheets.back(); }
    Chain chain() const { return m_chain; }
    // The newest sheet is still on its way.
    bool arriving() const { return !empty() && newest().state != SheetState::Held; }

    static const char *SheetStateName(SheetState state);
    static const char *ChainName(Chain chain);

private:
    bool feeds() const { return m_chain == Chain::Feeding; }

    int m_most;
    FeedsAhead m_feedsAhead;
    std::deque<Sheet> m_sheets; // oldest first; only the newest may be on its way
    Chain m_chain = Chain::Feeding;
};
