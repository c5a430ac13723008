#pragma once

#include "dmtx/DecodeAnswer.h"
#include "reading/TicketFiling.h"

#include <QString>

// What became of a page once its decode answered: filed under its code, not read, or an error
// (the decode failed, or the filing refused or failed the code), with the decode it came from.
struct PageOutcome
{
    enum class Kind { NoCode, Filed, Error };
    Kind kind = Kind::NoCode;
    DecodeAnswer decoded; // the decode that speaks for the page: its symbols, look and failure
    QString code;         // the ticket code (empty when nothing was read)
    QString filedPath;    // where the image was filed (Kind::Filed)
    QString error;        // the failure's message (Kind::Error)
    bool repeated = false; // filed under a code already in the day folder or the list

    // A code the filing refused rather than failed: it can't be a file name, or it was cut at a
    // zero byte.
    bool refused() const
    {
        return kind == Kind::Error && !code.isEmpty() && (decoded.cutAtZeroByte() || !IsValidTicketFileName(code));
    }
};
