/*
 * Unloads any libdmtx named through the environment, clears that variable, then loads the system
 * library and throws if it is not loaded.
 */
#include "support/SymbolFactory.h"

#include "dmtx/DmtxLibrary.h"

#include <stdexcept>

void SymbolFactory::UseSystemLibdmtx()
{
    if (qEnvironmentVariableIsSet("QUORVEL_LIBDMTX")) {
        UnloadDmtxLibrary();
        qunsetenv("QUORVEL_LIBDMTX");
    }
    LoadDmtxLibrary();
    if (!DmtxLoaded())
        throw std::runtime_error("the system's libdmtx.so.0 did not load");
}
