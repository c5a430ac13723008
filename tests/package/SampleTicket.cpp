// Writes a sample ticket for the package check (scripts/check-package.sh): a clean card with
// one symbol made by libdmtx's own encoder, as a PNG file.
//   package_sample_ticket <file.png> <code>
#include "support/CleanCard.h"
#include "support/SymbolFactory.h"

#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.png> <code>\n", argv[0]);
        return 2;
    }
    SymbolFactory::UseSystemLibdmtx();
    if (!CleanCard({QByteArray(argv[2])}).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
