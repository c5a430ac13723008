#pragma once

#include <dmtx.h>

#include <QString>
#include <stdexcept>

// The run-time binding of libdmtx. The library is opened with dlopen at start-up and never
// linked, so a station without it still starts (and reports the missing library on the first
// decode), while a library that lacks one of the entry points stops the start-up.

// The entry points, in the order they are resolved. libdmtx 0.7.7 (Debian libdmtx0b) passes
// time values by value and has no dmtxTimeDestroy, so this build's table has 22 entries.
#define QUORVEL_DMTX_ENTRY_POINTS(X)                                                             \
    X(dmtxVersion)                                                                               \
    X(dmtxTimeNow)                                                                               \
    X(dmtxTimeAdd)                                                                               \
    X(dmtxTimeExceeded)                                                                          \
    X(dmtxEncodeCreate)                                                                          \
    X(dmtxEncodeDestroy)                                                                         \
    X(dmtxEncodeSetProp)                                                                         \
    X(dmtxEncodeGetProp)                                                                         \
    X(dmtxEncodeDataMatrix)                                                                      \
    X(dmtxEncodeDataMosaic)                                                                      \
    X(dmtxDecodeCreate)                                                                          \
    X(dmtxDecodeDestroy)                                                                         \
    X(dmtxDecodeSetProp)                                                                         \
    X(dmtxDecodeMatrixRegion)                                                                    \
    X(dmtxDecodeMosaicRegion)                                                                    \
    X(dmtxRegionDestroy)                                                                         \
    X(dmtxRegionFindNext)                                                                        \
    X(dmtxImageCreate)                                                                           \
    X(dmtxImageDestroy)                                                                          \
    X(dmtxImageSetProp)                                                                          \
    X(dmtxGetSymbolAttribute)                                                                    \
    X(dmtxMessageDestroy)

// One slot per entry point, named like it and typed with the C signature that <dmtx.h>
// declares for this build (the header is used for its types only; nothing calls its
// declarations directly). Every slot is null until the library is loaded.
struct DmtxEntryPoints
{
#define QUORVEL_DMTX_SLOT(name) decltype(&::name) name = nullptr;
    QUORVEL_DMTX_ENTRY_POINTS(QUORVEL_DMTX_SLOT)
#undef QUORVEL_DMTX_SLOT
};

// Raised by LoadDmtxLibrary when the library lacks an entry point. The message reads
// "<library file>: missing entry point <name>" and names the first missing one in table order.
class DmtxStartupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file that LoadDmtxLibrary opens: the environment variable QUORVEL_LIBDMTX when set and
// not empty, "libdmtx.so.0" (found by the system's usual library search) otherwise.
QString DmtxLibraryFile();

// Opens the library and resolves every entry point. Does nothing when it is loaded already.
// A library that can't be opened is silent: DmtxLoaded() stays false and every slot null, and
// a later call tries again. A missing entry point raises DmtxStartupError; the library is then
// closed again and the binding stays not loaded.
void LoadDmtxLibrary();

// Closes the library at program end. Also clears the table and DmtxLoaded(), so that a later
// LoadDmtxLibrary starts afresh and nobody can call into a closed library.
void UnloadDmtxLibrary();

// True once the library is open and every entry point is resolved.
bool DmtxLoaded();

// Why the last load found no library, in the system loader's words; empty after a load that
// found one.
QString DmtxLoadFailure();

// The entry-point table; all slots null while the library is not loaded.
const DmtxEntryPoints &DmtxApi();
