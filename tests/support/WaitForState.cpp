/*
 * Lets tests wait on, or react to, the controller's state. WaitForState ends a private event loop
 * from a stateChanged signal or a single-shot timer. SheetSettled is the predicate for a state
 * with no sheet in progress. AtState hangs a one-time watcher on the controller and defers the
 * action to the main loop.
 */
#include "support/WaitForState.h"

#include "station/StationController.h"

#include <QEventLoop>
#include <QTimer>

bool WaitForState(StationController &controller, const std::function<bool(StationState)> &wanted, int ms)
{
    // Checked first, because a state already reached emits no further stateChanged, so the loop
    // could then end only by the timer.
    if (wanted(controller.state()))
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    const QMetaObject::Connection changed =
        QObject::connect(&controller, &StationController::stateChanged, &loop, [&](StationState state) {
            if (wanted(state))
                loop.exit(0);
        });
    limit.start(ms);
    // The loop returns 0 when a wanted state ends it and 1 when the timer ends it, which is the
    // only way the result becomes false.
    const int status = loop.exec();
    QObject::disconnect(changed);
    return status == 0;
}

bool SheetSettled(StationState state)
{
    return state != StationState::Acquiring && state != StationState::Discovering && state != StationState::Closing;
}

void AtState(StationController &controller, StationState state, std::function<void()> act)
{
    // Deleted at its first turn, and with it the connection.
    auto *watcher = new QObject(&controller);
    QObject::connect(&controller, &StationController::stateChanged, watcher,
                     [&controller, watcher, state, act = std::move(act)](StationState now) {
                         if (now != state)
                             return;
                         // Disconnecting at the first match keeps act from being queued twice if
                         // the state comes again before the queued call runs.
                         QObject::disconnect(&controller, nullptr, watcher, nullptr);
                         // Queued with watcher as context, so act runs after the emitting slot has
                         // returned, and does not run if the controller, and with it watcher, is
                         // gone first.
                         QTimer::singleShot(0, watcher, [watcher, act] {
                             act();
                             watcher->deleteLater();
                         });
                     });
}
