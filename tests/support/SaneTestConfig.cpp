#include "SaneTestConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sane/sane.h>

const QByteArray SaneTestConfig::kSmallArea = "br_x 20.0\nbr_y 25.0\n";

namespace
{
// Every option a test may change, at the backend's defaults: the backend stays loaded between
// tests (see keepTestBackendsLoaded) and keeps the values of the last configuration it read.
const QByteArray kTestBackendDefaults = "number_of_devices 1\n"
                                        "mode Gray\n"
                                        "depth 8\n"
                                        "hand-scanner false\n"
                                        "three-pass false\n"
                                        "three-pass-order RGB\n"
                                        "resolution 75.0\n"
                                        "test-picture \"Solid black\"\n"
                                        "read-limit false\n"
                                        "read-delay false\n"
                                        "read-status-code \"Default\"\n"
                                        "ppl-loss 0\n"
                                        "tl_x 0.0\n"
                                        "tl_y 0.0\n";
} // namespace

namespace
{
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
    write(QStringLiteral("test.conf"), kTestBackendDefaults + kSmallArea + testConfLines + "\n");
}

SaneTestConfig::~SaneTestConfig()
{
    write(QStringLiteral("dll.conf"), "");
}

namespace
{
// The test backend leaks the buffer of its reader thread when a sheet is cancelled (sane-backends
// 1.1.1). libsane unloads its backends at sane_exit, and a leak in an unloaded library can't be
// told from one of ours; kept loaded, the sanitizer's suppression names the backend.
void keepTestBackendsLoaded()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&sane_init), &info) || !info.dli_fname)
        return;
    const QString backends =
        QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/sane/");
    for (const char *name : {"libsane-test.so.1", "libsane-pnm.so.1"})
        dlopen(QFile::encodeName(backends + QString::fromLatin1(name)).constData(),
               RTLD_NOW | RTLD_NODELETE);
}
} // namespace

void UseNoSaneBackends()
{
    static const bool once = [] {
        keepTestBackendsLoaded();
        write(QStringLiteral("dll.conf"), "");
        qputenv("SANE_CONFIG_DIR", SaneTestConfig::path().toUtf8());
        return true;
    }();
    (void)once;
}
