/*
 * Stores the message as UTF-8 in the standard exception, and decodes it back for the operator.
 */
#include "base/QuorvelError.h"

QuorvelError::QuorvelError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString QuorvelError::message() const
{
    return QString::fromUtf8(what());
}

QString ErrorMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
