/*
 * Turns a captured failure back into operator text by rethrowing it and reading its message.
 */
#include "base/Guarded.h"

QString FailureMessage(std::exception_ptr failure)
{
    // A null pointer has nothing to rethrow.
    if (!failure)
        return QStringLiteral("Unknown failure");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
