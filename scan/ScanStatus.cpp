/*
 * Translates SANE's status codes into ScanStatus values, and ScanStatus values into the status
 * bar's translated texts. The code arrives as an int and is cast back to SANE_Status here, so only
 * this file needs the SANE header. Every text is looked up in the "ScanStatus" translation
 * context.
 */
#include "scan/ScanStatus.h"

#include <QCoreApplication>

#include <sane/sane.h>

ScanStatus ScanStatusFromSane(int saneStatus)
{
    // Twelve SANE codes have a case of their own; PageTooShort and NoDevice come from no SANE
    // code.
    switch (static_cast<SANE_Status>(saneStatus)) {
    case SANE_STATUS_GOOD:
        return ScanStatus::Good;
    case SANE_STATUS_UNSUPPORTED:
        return ScanStatus::Unsupported;
    case SANE_STATUS_CANCELLED:
        return ScanStatus::Cancelled;
    case SANE_STATUS_DEVICE_BUSY:
        return ScanStatus::DeviceBusy;
    case SANE_STATUS_INVAL:
        return ScanStatus::Invalid;
    case SANE_STATUS_EOF:
        return ScanStatus::EndOfFile;
    case SANE_STATUS_JAMMED:
        return ScanStatus::Jammed;
    // An empty feeder is an ordinary outcome: startSheet's status goes straight back from
    // SheetAcquirer::readSheet, and the status bar shows "Feeder empty".
    case SANE_STATUS_NO_DOCS:
        return ScanStatus::FeederEmpty;
    case SANE_STATUS_COVER_OPEN:
        return ScanStatus::CoverOpen;
    case SANE_STATUS_IO_ERROR:
        return ScanStatus::IoError;
    case SANE_STATUS_NO_MEM:
        return ScanStatus::NoMemory;
    case SANE_STATUS_ACCESS_DENIED:
        return ScanStatus::AccessDenied;
    }
    // Any other integer, a negative one for instance, lands here and reads as an I/O error.
    return ScanStatus::IoError;
}

QString ScanStatusMessage(ScanStatus status)
{
    // All fourteen enumerators have a case, so the fallback below is reached only by a value cast
    // into the enum from outside its list.
    switch (status) {
    case ScanStatus::Good:
        return QCoreApplication::translate("ScanStatus", "Page received");
    case ScanStatus::Cancelled:
        return QCoreApplication::translate("ScanStatus", "Scan cancelled");
    case ScanStatus::FeederEmpty:
        return QCoreApplication::translate("ScanStatus", "Feeder empty");
    case ScanStatus::Jammed:
        return QCoreApplication::translate("ScanStatus", "Paper jammed");
    case ScanStatus::CoverOpen:
        return QCoreApplication::translate("ScanStatus", "Cover open");
    case ScanStatus::DeviceBusy:
        return QCoreApplication::translate("ScanStatus", "Device busy");
    case ScanStatus::IoError:
        return QCoreApplication::translate("ScanStatus", "I/O error");
    case ScanStatus::NoMemory:
        return QCoreApplication::translate("ScanStatus", "Out of memory");
    case ScanStatus::AccessDenied:
        return QCoreApplication::translate("ScanStatus", "Access denied");
    case ScanStatus::Unsupported:
        return QCoreApplication::translate("ScanStatus", "Operation not supported");
    case ScanStatus::Invalid:
        return QCoreApplication::translate("ScanStatus", "Invalid argument");
    case ScanStatus::EndOfFile:
        return QCoreApplication::translate("ScanStatus", "End of file");
    case ScanStatus::PageTooShort:
        // SheetAcquirer::readFrame gives this status when a read ends with a plain end of file
        // before the frame's promised bytes are in, hence the wording.
        return QCoreApplication::translate("ScanStatus", "Page ended early (end of file)");
    case ScanStatus::NoDevice:
        return QCoreApplication::translate("ScanStatus", "Scanner not available");
    }
    // Gives the same text as IoError, matching the fallback of ScanStatusFromSane.
    return QCoreApplication::translate("ScanStatus", "I/O error");
}
