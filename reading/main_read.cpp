// quorvel-read: reads ticket image files without the window (see reading/HeadlessReader.h).
#include "dmtx/DmtxLibrary.h"
#include "reading/HeadlessReader.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    try {
        LoadDmtxLibrary();
    } catch (const DmtxStartupError &error) {
        // A libdmtx without its entry points reads nothing: every page would fail.
        std::fprintf(stderr, "quorvel-read: %s\n", error.what());
        UnloadDmtxLibrary();
        return 1;
    }
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        status = RunHeadlessReader(arguments, out, err);
    }
    UnloadDmtxLibrary();
    return status;
}
