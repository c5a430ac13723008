#pragma once

#include <QString>

#include <memory>

// The text of the message box shown when the program starts without its vision plugin.
inline constexpr char kVisionPluginMissingMessage[] =
    "This application requires the ievision.so plugin. Please download it from "
    "https://quorvel.example/downloads/ievision";

// The first plugin file that exists among the places looked at, beside the program and in the
// folders above it, returned exactly as built (".." left in); empty when there is none.
// exeDir is the program's folder, with or without a trailing "/".
QString FindVisionPlugin(const QString &exeDir);
// The same for the folder of the running program.
QString FindVisionPlugin();

// Holds the vision plugin library, once loaded, and the library object it made. The library is
// released when the loader goes.
class VisionPluginLoader
{
public:
    VisionPluginLoader() = default;
    VisionPluginLoader(const VisionPluginLoader &) = delete;
    VisionPluginLoader &operator=(const VisionPluginLoader &) = delete;

    // Loads the file (a path, or a plain name found by the dynamic loader's own search) when no
    // plugin library is held yet. A library without the "iev_Library_create" entry is released
    // again; one with it is held, and the entry makes the library object. Once a library is
    // held, nothing changes.
    void loadFromFile(const QString &path);
    // Whether the plugin can be used. When no library object exists yet, the plugin's usual
    // names are tried first, in order, through the dynamic loader's search.
    bool isAvailable();
    // The object made by the plugin's entry, or null.
    void *libraryObject() const { return m_object; }

private:
    struct LibraryCloser
    {
        void operator()(void *handle) const;
    };
    std::unique_ptr<void, LibraryCloser> m_library;
    void *m_object = nullptr;
};

// The start-up gate: loads the plugin found by FindVisionPlugin(exeDir), if any, and tells
// whether the plugin is available. The window shows the message itself when it is not.
bool PassVisionPluginGate(VisionPluginLoader &loader, const QString &exeDir);
