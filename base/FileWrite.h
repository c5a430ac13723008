#pragma once

#include <QByteArray>
#include <QString>

// The mechanics that every file the program writes shares: the whole content written (a short
// write is retried, and the one after it gives the system's reason), flushed to the disk, and
// the outcome checked at every step. Each writer keeps its own semantics and words its own
// failures from the reason given here.
//
// Nothing here commits a short file: a write, a flush or a close that fails removes what was
// written, so an earlier file of the same name stays whole.
class FileWrite
{
public:
    // A step that failed, with the system's reason ("File too large", "No space left on device").
    struct Failure
    {
        enum class Step { Create, Write, Commit };
        Step step;
        QString reason;
    };

    // Replaces `path` whole: the content goes into a temporary file in the same folder, named
    // `temporaryPrefix` and six random letters (a hidden name after the file's own when the
    // prefix is empty), which is flushed to the disk and then renamed over `path`. A power cut
    // or a kill leaves the earlier file or the whole new one. An existing file's permissions
    // carry over; a new file gets `newFileMode` less the umask. Throws Failure.
    static void Replace(const QString &path, const QByteArray &bytes, const QString &temporaryPrefix = QString(),
                        unsigned newFileMode = 0666);

    // Creates `path`, which must not exist, and writes it whole. False when the name is taken
    // (another writer had it first: nothing is written into it). Throws Failure; a file that
    // could not be written whole is removed again.
    static bool CreateNew(const QString &path, const QByteArray &bytes, unsigned mode = 0666);

    // The system's text for an errno value.
    static QString SystemReason(int error);

    // The steps of a write, in their order: the file created (the temporary one, for Replace),
    // its bytes written, flushed to the disk, and (Replace) renamed over the file it replaces.
    enum class Operation { Create, Write, Sync, Rename };
    // A test's view of the steps: told of each before it is made, with the path it is made on;
    // a non-zero errno it returns makes that step fail with it, as the system would.
    class Seam
    {
    public:
        virtual ~Seam() = default;
        virtual int before(Operation operation, const QByteArray &path) = 0;
    };
    // Sets the seam for every write from now on (nullptr: none). For tests only.
    static void SetSeamForTesting(Seam *seam);
};
