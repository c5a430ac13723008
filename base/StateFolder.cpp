/*
 * Resolves the state folder from the environment; a relative XDG_STATE_HOME such as "state" falls
 * back to ~/.local/state.
 */
#include "base/StateFolder.h"

#include <QDir>

QString StateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quorvel");
}
