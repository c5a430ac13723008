/*
 * Swaps QUORVEL_LIBDMTX for the object's lifetime. It unloads the libdmtx binding at both ends, so
 * the next load reads the current value.
 */
#include "support/ScopedDmtxLibraryFile.h"

#include "dmtx/DmtxLibrary.h"

ScopedDmtxLibraryFile::ScopedDmtxLibraryFile(const QString &path)
    : m_hadValue(qEnvironmentVariableIsSet("QUORVEL_LIBDMTX")), m_oldValue(qgetenv("QUORVEL_LIBDMTX"))
{
    UnloadDmtxLibrary();
    if (path.isEmpty())
        qunsetenv("QUORVEL_LIBDMTX");
    else
        qputenv("QUORVEL_LIBDMTX", path.toLocal8Bit());
}

ScopedDmtxLibraryFile::~ScopedDmtxLibraryFile()
{
    // The binding is unloaded before the old value returns, so a library loaded under the test's
    // path doesn't outlive the object.
    UnloadDmtxLibrary();
    if (m_hadValue)
        qputenv("QUORVEL_LIBDMTX", m_oldValue);
    else
        qunsetenv("QUORVEL_LIBDMTX");
}
