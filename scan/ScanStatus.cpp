#include "scan/ScanStatus.h"

#include <sane/sane.h>

ScanStatus ScanStatusFromSane(int saneStatus)
{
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
    return ScanStatus::IoError;
}

QString ScanStatusMessage(ScanStatus status)
{
    switch (status) {
    case ScanStatus::Good:
        return QStringLiteral("Page received");
    case ScanStatus::Cancelled:
        return QStringLiteral("Scan cancelled");
    case ScanStatus::FeederEmpty:
        return QStringLiteral("Feeder empty");
    case ScanStatus::Jammed:
        return QStringLiteral("Paper jammed");
    case ScanStatus::CoverOpen:
        return QStringLiteral("Cover open");
    case ScanStatus::DeviceBusy:
        return QStringLiteral("Device busy");
    case ScanStatus::IoError:
        return QStringLiteral("I/O error");
    case ScanStatus::NoMemory:
        return QStringLiteral("Out of memory");
    case ScanStatus::AccessDenied:
        return QStringLiteral("Access denied");
    case ScanStatus::Unsupported:
        return QStringLiteral("Operation not supported");
    case ScanStatus::Invalid:
        return QStringLiteral("Invalid argument");
    case ScanStatus::EndOfFile:
        return QStringLiteral("End of file");
    case ScanStatus::PageTooShort:
        return QStringLiteral("Page ended early (end of file)");
    case ScanStatus::NoDevice:
        return QStringLiteral("Scanner not available");
    }
    return QStringLiteral("I/O error");
}
