// quorvel-read: reads ticket image files without the window (see reading/HeadlessReader.h).
#include "base/AppTranslation.h"
#include "dmtx/DmtxLibrary.h"
#include "reading/HeadlessReader.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InstallAppTranslation(app, QLocale::system());
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // The arguments first: --help and bad usage need no library.
    ReaderRequest request;
    int status = 0;
    if (!ParseReaderArguments(arguments, out, err, &request, &status))
        return status;
    try {
        LoadDmtxLibrary();
    } catch (const DmtxStartupError &error) {
        // A libdmtx without its entry points reads nothing: every page would fail.
        err << "quorvel-read: " << error.what() << Qt::endl;
        return 1;
    }
    status = ReadTicketFiles(request, out);
    UnloadDmtxLibrary();
    return status;
}
