#include "dmtx/DmtxLibrary.h"

void LoadDmtxLibrary() {}
void UnloadDmtxLibrary() {}
