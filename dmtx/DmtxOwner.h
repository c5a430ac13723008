#pragma once

#include "dmtx/DmtxLibrary.h"

#include <memory>

// Owners of the objects libdmtx hands out. Each is released through the library's own destroy
// entry point, which takes the address of the handle.
template <typename T, auto Destroy>
struct DmtxDestroyer
{
    void operator()(T *object) const
    {
        // The table is only empty here if the library was closed under a live object, which
        // nothing does; calling a null slot would be worse than leaking.
        if (const auto destroy = DmtxApi().*Destroy)
            destroy(&object);
    }
};

using DmtxImagePtr = std::unique_ptr<DmtxImage, DmtxDestroyer<DmtxImage, &DmtxEntryPoints::dmtxImageDestroy>>;
using DmtxDecodePtr =
    std::unique_ptr<DmtxDecode, DmtxDestroyer<DmtxDecode, &DmtxEntryPoints::dmtxDecodeDestroy>>;
using DmtxRegionPtr =
    std::unique_ptr<DmtxRegion, DmtxDestroyer<DmtxRegion, &DmtxEntryPoints::dmtxRegionDestroy>>;
using DmtxMessagePtr =
    std::unique_ptr<DmtxMessage, DmtxDestroyer<DmtxMessage, &DmtxEntryPoints::dmtxMessageDestroy>>;
using DmtxEncodePtr =
    std::unique_ptr<DmtxEncode, DmtxDestroyer<DmtxEncode, &DmtxEntryPoints::dmtxEncodeDestroy>>;
