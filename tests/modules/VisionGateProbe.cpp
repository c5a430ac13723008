// Runs the vision-plugin gate in a process of its own, so that a test can give it a library
// search path (LD_LIBRARY_PATH is read only when a process starts).
// Usage: vision_gate_probe <program folder>
// Prints the file the plugin object came from and exits 0 when the gate passes; exits 1 when
// it fails.

#include "app/VisionPlugin.h"

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vision_gate_probe <program folder>\n");
        return 2;
    }
    VisionPluginLoader loader;
    if (!PassVisionPluginGate(loader, QString::fromLocal8Bit(argv[1])))
        return 1;
    Dl_info info{};
    if (::dladdr(loader.libraryObject(), &info) == 0 || !info.dli_fname)
        return 3;
    std::printf("%s\n", info.dli_fname);
    return 0;
}
