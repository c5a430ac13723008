// The settings reader on any bytes: parsing never fails, and what it writes reads back to the
// same text (the first write settles the form; writing it again changes nothing).
#include "app/IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray written = ini.serialize();
    IniFile again;
    again.parse(written);
    if (again.serialize() != written)
        std::abort();
    for (const QString &section : ini.sectionNames()) {
        for (const QString &key : ini.keys(section)) {
            if (again.readString(section, key) != ini.readString(section, key))
                std::abort();
        }
    }
    return 0;
}
