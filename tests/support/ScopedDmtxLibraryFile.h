#pragma once

#include <QByteArray>
#include <QString>

// Points the libdmtx binding at another library file for the life of the object: sets
// QUORVEL_LIBDMTX (an empty path unsets it, so the system's libdmtx.so.0 is used) and unloads
// whatever the binding had loaded. It does not load the new file itself, so that a test can
// watch LoadDmtxLibrary's result. On destruction the binding is unloaded again and the
// variable gets its old value back.
class ScopedDmtxLibraryFile
{
public:
    explicit ScopedDmtxLibraryFile(const QString &path);
    ~ScopedDmtxLibraryFile();
    ScopedDmtxLibraryFile(const ScopedDmtxLibraryFile &) = delete;
    ScopedDmtxLibraryFile &operator=(const ScopedDmtxLibraryFile &) = delete;

private:
    bool m_hadValue;
    QByteArray m_oldValue;
};
