/*
 * Keeps the read-ahead sheets in a deque, oldest first, beside one chain state, and answers each
 * event with what the station must do next; it calls nothing but the FeedsAhead check it was
 * given. The expected order per sheet is arm(), started(), arrived(), then either ask() and
 * takeOldest() for an acquire(), or release(), releasable() and takeOldest() for the strip.
 * arrived(), ask() and takeOldest() touch the ends of the deque without checking, so they need a
 * sheet in the queue.
 */
#include "scan/ReadAheadQueue.h"

#include <algorithm>
#include <utility>

ReadAheadQueue::ReadAheadQueue(int most, FeedsAhead feedsAhead) : m_most(most), m_feedsAhead(std::move(feedsAhead)) {}

bool ReadAheadQueue::arm(const QString &lastSource, bool lastHasFeeder)
{
    // The cap counts every sheet, held or on its way: with most = 2 and two held, nothing more
    // starts.
    if (size() >= m_most)
        return false;
    // Only an empty queue resets the chain to Feeding, whatever state the last chain left; when
    // FeedsAhead says no, the old state stays.
    if (empty()) {
        if (!m_feedsAhead(lastSource, lastHasFeeder))
            return false;
        m_chain = Chain::Feeding;
        return true;
    }
    // Two were held and one was taken: the chain goes on after the newest, unless it ended.
    const Sheet &last = newest();
    // A newest sheet that is still Arriving or Asked means a scan is running already, so a second
    // one is not started beside it.
    return feeds() && last.state == SheetState::Held && m_feedsAhead(last.source, last.result.hasFeeder);
}

void ReadAheadQueue::started(const QString &source, const ScanSettings &settings)
{
    Sheet sheet;
    sheet.source = source;
    sheet.settings = settings;
    m_sheets.push_back(std::move(sheet));
}

ReadAheadQueue::Arrival ReadAheadQueue::arrived(const SheetResult &result, PageKey key)
{
    // The result belongs to the newest sheet, since started() pushed it and only the newest may be
    // on its way.
    Sheet &sheet = m_sheets.back();
    const bool asked = sheet.state == SheetState::Asked;
    sheet.state = SheetState::Held;
    sheet.result = result;
    sheet.key = key;
    const bool page = result.status == ScanStatus::Good;
    // A sheet that brought no page (feeder empty, a fault) ends the chain.
    if (!page && feeds())
        m_chain = Chain::Ended;
    Arrival arrival;
    // This is computed after a failed sheet may have turned the chain to Ended, so a sheet without
    // a page never starts another; size() counts this sheet too, so with most = 2 and one sheet
    // held before it, no next one starts.
    arrival.startNext = feeds() && size() < m_most && m_feedsAhead(sheet.source, result.hasFeeder);
    // A sheet that an acquire() waits for is not announced, and neither is a released one, which
    // goes straight into the strip.
    arrival.announce = page && !asked && m_chain != Chain::Released;
    arrival.takeOver = asked;
    // takeOver and release never both hold: a sheet that was Asked goes to its acquire() even if
    // the chain was released meanwhile.
    arrival.release = !asked && m_chain == Chain::Released;
    return arrival;
}

bool ReadAheadQueue::ask()
{
    // An acquire() always asks for the oldest sheet; it is marked Asked so that its arrival
    // reports takeOver.
    Sheet &sheet = m_sheets.front();
    if (sheet.state == SheetState::Held)
        return true;
    sheet.state = SheetState::Asked;
    return false;
}

ReadAheadQueue::Sheet ReadAheadQueue::takeOldest()
{
    Sheet sheet = std::move(m_sheets.front());
    m_sheets.pop_front();
    return sheet;
}

void ReadAheadQueue::release()
{
    // An empty queue has nothing to release, so its chain stays as it was until the next arm()
    // starts afresh.
    if (!empty())
        m_chain = Chain::Released;
}

bool ReadAheadQueue::releasable() const
{
    // Only the oldest sheet is checked, so released sheets go into the strip in the order they
    // were started.
    return m_chain == Chain::Released && !empty() && oldest().state == SheetState::Held;
}

void ReadAheadQueue::end()
{
    // Only a feeding chain ends here; Released and Cancelled chains keep their state.
    if (feeds() && !empty())
        m_chain = Chain::Ended;
}

void ReadAheadQueue::cancel()
{
    // A released chain stays released, so the sheets already held or arriving still go into the
    // strip.
    if (!empty() && m_chain != Chain::Released)
        m_chain = Chain::Cancelled;
}

int ReadAheadQueue::held() const
{
    return int(std::count_if(m_sheets.begin(), m_sheets.end(),
                             [](const Sheet &sheet) { return sheet.state == SheetState::Held; }));
}

const char *ReadAheadQueue::SheetStateName(SheetState state)
{
    switch (state) {
    case SheetState::Arriving:
        return "Arriving";
    case SheetState::Asked:
        return "Asked";
    case SheetState::Held:
        return "Held";
    }
    // Reached only for a value outside the enumerators, for instance one made by a cast.
    return "?";
}

const char *ReadAheadQueue::ChainName(Chain chain)
{
    switch (chain) {
    case Chain::Feeding:
        return "Feeding";
    case Chain::Ended:
        return "Ended";
    case Chain::Released:
        return "Released";
    case Chain::Cancelled:
        return "Cancelled";
    }
    return "?";
}
