#include "dmtx/DmtxLibrary.h"

#include <dlfcn.h>

#include <memory>

namespace {

struct DlCloser
{
    void operator()(void *handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, DlCloser>;

// Written only by LoadDmtxLibrary and UnloadDmtxLibrary, which run on the main thread before
// any window or worker exists and at program end; read-only in between.
LibraryHandle g_library;
DmtxEntryPoints g_entryPoints;
bool g_loaded = false;
QString g_loadFailure; // why the last load found no library (the loader's own words)

} // namespace

QString DmtxLibraryFile()
{
    const QString chosen = qEnvironmentVariable("QUORVEL_LIBDMTX");
    return chosen.isEmpty() ? QStringLiteral("libdmtx.so.0") : chosen;
}

void LoadDmtxLibrary()
{
    if (g_loaded)
        return;
    const QString file = DmtxLibraryFile();
    const QByteArray fileName = file.toLocal8Bit();
    LibraryHandle library(dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        // No library is not an error here: every decode reports it, with this reason.
        const char *reason = dlerror();
        g_loadFailure = reason ? QString::fromLocal8Bit(reason) : QString();
        return;
    }
    g_loadFailure.clear();

    DmtxEntryPoints resolved;
    // The symbol names are plain ASCII; dlsym returns an object pointer, which POSIX lets us
    // turn into the function pointer type of the slot.
#define QUORVEL_DMTX_RESOLVE(name)                                                               \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(dlsym(library.get(), #name));     \
    if (!resolved.name)                                                                          \
        throw DmtxStartupError(fileName.toStdString() + ": missing entry point " #name);
    QUORVEL_DMTX_ENTRY_POINTS(QUORVEL_DMTX_RESOLVE)
#undef QUORVEL_DMTX_RESOLVE

    g_entryPoints = resolved;
    g_library = std::move(library);
    g_loaded = true;
}

void UnloadDmtxLibrary()
{
    g_loaded = false;
    g_entryPoints = DmtxEntryPoints{};
    g_library.reset();
}

QString DmtxLoadFailure()
{
    return g_loadFailure;
}

bool DmtxLoaded()
{
    return g_loaded;
}

const DmtxEntryPoints &DmtxApi()
{
    return g_entryPoints;
}
