#include "app/VisionPlugin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace {

const QString kPluginFileName = QStringLiteral("ievision.so");

// Where the plugin may lie, relative to the program's folder: beside it, in the Registered and
// Trial folders of an installed tree, and in the two folders above it (a build tree).
const QStringList kPluginPlaces = {
    QString(),
    QStringLiteral("../../../Registered/"),
    QStringLiteral("../../../Trial/"),
    QStringLiteral("../"),
    QStringLiteral("../../"),
};

// Plain names the plugin may be installed under, left to the dynamic loader's search.
const QStringList kPluginLibraryNames = {
    QStringLiteral("ievision.so"), QStringLiteral("ievision32.so"), QStringLiteral("ievision64.so"),
    QStringLiteral("ielib.so"),    QStringLiteral("ielib32.so"),    QStringLiteral("ielib64.so"),
};

using CreateLibraryFunction = void *(*)();

} // namespace

QString FindVisionPlugin(const QString &exeDir)
{
    QString folder = exeDir.isEmpty() ? QStringLiteral("./") : exeDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (const QString &place : kPluginPlaces) {
        const QString candidate = folder + place + kPluginFileName;
        // isFile follows a symbolic link to its target; a folder of that name does not count.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

QString FindVisionPlugin()
{
    return FindVisionPlugin(QCoreApplication::applicationDirPath());
}

void VisionPluginLoader::LibraryCloser::operator()(void *handle) const
{
    ::dlclose(handle);
}

void VisionPluginLoader::loadFromFile(const QString &path)
{
    if (m_library)
        return;
    std::unique_ptr<void, LibraryCloser> library(
        ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        return;
    const auto create =
        reinterpret_cast<CreateLibraryFunction>(::dlsym(library.get(), "iev_Library_create"));
    if (!create)
        return; // not the plugin: released again as `library` goes
    m_library = std::move(library);
    m_object = create();
}

bool VisionPluginLoader::isAvailable()
{
    if (!m_object) {
        for (const QString &name : kPluginLibraryNames)
            loadFromFile(name);
    }
    return m_library && m_object;
}

bool PassVisionPluginGate(VisionPluginLoader &loader, const QString &exeDir)
{
    const QString path = FindVisionPlugin(exeDir);
    if (!path.isEmpty())
        loader.loadFromFile(path);
    return loader.isAvailable();
}
