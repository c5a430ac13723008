#include "support/WaitForState.h"

#include "station/StationController.h"

#include <QEventLoop>
#include <QTimer>

bool WaitForState(StationController &controller, const std::function<bool(StationState)> &wanted, int ms)
{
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
    const int status = loop.exec();
    QObject::disconnect(changed);
    return status == 0;
}

bool SheetSettled(StationState state)
{
    return state != StationState::Acquiring && state != StationState::Discovering && state != StationState::Closing;
}
