#pragma once

#include <QString>
#include <stdexcept>

// A failure the operator must see: raised by the core, caught at the event handler and shown
// in the default error box (or after "error : " where the ticket reader catches it).
class QuorvelError : public std::runtime_error
{
public:
    explicit QuorvelError(const QString &message);
    QString message() const;
};

// The text of any exception, as the operator sees it.
QString ErrorMessage(const std::exception &error);
