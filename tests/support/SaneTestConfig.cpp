#include "SaneTestConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

const QByteArray SaneTestConfig::kSmallArea = "br_x 20.0\nbr_y 25.0\n";

namespace {
void write(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(SaneTestConfig::path()).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
} // namespace

QString SaneTestConfig::path()
{
    static QTemporaryDir folder;
    return folder.path();
}

SaneTestConfig::SaneTestConfig(const QByteArray &testConfLines)
{
    UseNoSaneBackends();
    write(QStringLiteral("dll.conf"), "test\npnm\n");
    write(QStringLiteral("test.conf"), "number_of_devices 1\nresolution 75.0\n" + kSmallArea + testConfLines + "\n");
}

SaneTestConfig::~SaneTestConfig()
{
    write(QStringLiteral("dll.conf"), "");
}

void UseNoSaneBackends()
{
    static const bool once = [] {
        write(QStringLiteral("dll.conf"), "");
        qputenv("SANE_CONFIG_DIR", SaneTestConfig::path().toUtf8());
        return true;
    }();
    (void)once;
}
