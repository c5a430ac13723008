// A stand-in for libdmtx, built by the tests and loaded through QUORVEL_LIBDMTX: it shows what
// the real library can't (a missing entry point, a rejected property, a throwing call, the
// exact calls made) and counts the objects it hands out. Variants leave entry points out:
// DMTX_STANDIN_WITHOUT_TIME_EXCEEDED, DMTX_STANDIN_WITHOUT_SEVERAL.

#include "support/DmtxStandInState.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

DmtxStandInState g_state;

template <typename T>
T *Made(T *object, const char *call)
{
    g_state.calls.emplace_back(call);
    g_state.live.insert(object);
    ++g_state.created;
    return object;
}

// Returns true when `object` was live; records a bad destroy otherwise.
bool Released(const void *object, const char *call)
{
    g_state.calls.emplace_back(call);
    ++g_state.destroyed;
    if (!object || g_state.live.erase(object) == 0) {
        ++g_state.badDestroys;
        return false;
    }
    return true;
}

template <typename T>
DmtxPassFail Destroy(T **object, const char *call)
{
    if (Released(*object, call))
        delete *object;
    *object = nullptr;
    return DmtxPass;
}

DmtxMessage *MessageOf(const std::string &bytes)
{
    auto *message = new DmtxMessage{};
    message->outputSize = bytes.size() + 1;
    message->outputIdx = int(bytes.size()); // the count libdmtx keeps of the bytes it wrote
    message->output = new unsigned char[bytes.size() + 1];
    std::memcpy(message->output, bytes.data(), bytes.size());
    message->output[bytes.size()] = 0;
    return message;
}

int g_searches = 0;
std::size_t g_nextRegion = 0;

} // namespace

STANDIN_EXPORT DmtxStandInState *dmtxStandInState()
{
    return &g_state;
}

STANDIN_EXPORT void dmtxStandInReset()
{
    g_state = DmtxStandInState{};
    g_searches = 0;
    g_nextRegion = 0;
}

STANDIN_EXPORT char *dmtxVersion(void)
{
    static char version[] = "0.7.5";
    return version;
}

STANDIN_EXPORT DmtxTime dmtxTimeNow(void)
{
    g_state.calls.emplace_back("dmtxTimeNow");
    timeval now{};
    gettimeofday(&now, nullptr);
    return DmtxTime{now.tv_sec, static_cast<unsigned long>(now.tv_usec)};
}

STANDIN_EXPORT DmtxTime dmtxTimeAdd(DmtxTime t, long msec)
{
    g_state.calls.push_back("dmtxTimeAdd " + std::to_string(msec));
    const unsigned long usec = t.usec + static_cast<unsigned long>(msec) * 1000;
    t.sec += static_cast<time_t>(usec / 1000000);
    t.usec = usec % 1000000;
    return t;
}

#ifndef DMTX_STANDIN_WITHOUT_TIME_EXCEEDED
STANDIN_EXPORT int dmtxTimeExceeded(DmtxTime)
{
    return 0;
}
#endif

#ifndef DMTX_STANDIN_WITHOUT_SEVERAL
STANDIN_EXPORT DmtxEncode *dmtxEncodeCreate(void)
{
    return nullptr;
}
#endif

STANDIN_EXPORT DmtxPassFail dmtxEncodeDestroy(DmtxEncode **)
{
    return DmtxFail;
}

STANDIN_EXPORT DmtxPassFail dmtxEncodeSetProp(DmtxEncode *, int, int)
{
    return DmtxFail;
}

STANDIN_EXPORT int dmtxEncodeGetProp(DmtxEncode *, int)
{
    return DmtxUndefined;
}

STANDIN_EXPORT DmtxPassFail dmtxEncodeDataMatrix(DmtxEncode *, int, unsigned char *)
{
    return DmtxFail;
}

STANDIN_EXPORT DmtxPassFail dmtxEncodeDataMosaic(DmtxEncode *, int, unsigned char *)
{
    return DmtxFail;
}

STANDIN_EXPORT DmtxDecode *dmtxDecodeCreate(DmtxImage *img, int scale)
{
    g_state.calls.push_back("dmtxDecodeCreate " + std::to_string(scale));
    if (g_state.failDecodeCreate)
        return nullptr;
    // The buffer is filled after the image is made, so it is looked at here.
    const auto *pixels = img->pxl;
    // A crash inside the library: with DMTX_STANDIN_ABORT_ON_MAGENTA set, a page whose first
    // pixel is pure magenta (the same bytes in any colour order) aborts the process.
    if (std::getenv("DMTX_STANDIN_ABORT_ON_MAGENTA") && img->width > 0 && img->height > 0 &&
        pixels[0] == 255 && pixels[1] == 0 && pixels[2] == 255)
        std::abort();
    // A library stuck in its search: with DMTX_STANDIN_HANG_ON_GREEN set, a page whose first
    // pixel is pure green never comes back.
    if (std::getenv("DMTX_STANDIN_HANG_ON_GREEN") && img->width > 0 && img->height > 0 &&
        pixels[0] == 0 && pixels[1] == 255 && pixels[2] == 0) {
        for (;;)
            pause();
    }
    g_state.pixels.assign(pixels, pixels + static_cast<std::size_t>(img->width) * img->height * 3);
    auto *decoder = new DmtxDecode{};
    decoder->image = img;
    decoder->scale = scale;
    return Made(decoder, "made decoder");
}

STANDIN_EXPORT DmtxPassFail dmtxDecodeDestroy(DmtxDecode **dec)
{
    return Destroy(dec, "dmtxDecodeDestroy");
}

STANDIN_EXPORT DmtxPassFail dmtxDecodeSetProp(DmtxDecode *, int prop, int value)
{
    g_state.calls.push_back("dmtxDecodeSetProp " + std::to_string(prop) + "=" + std::to_string(value));
    g_state.decodeProps.emplace_back(prop, value);
    if (prop == g_state.throwProperty)
        throw std::runtime_error("stand-in: property refused by throwing");
    return prop == g_state.rejectProperty ? DmtxFail : DmtxPass;
}

namespace {

DmtxMessage *DecodeRegion(DmtxRegion *reg, int fix, const char *call)
{
    g_state.calls.push_back(std::string(call) + " " + std::to_string(fix));
    g_state.decodeCorrections.push_back(fix);
    // The region's sizeIdx field carries its index in the configured list.
    const auto &entry = g_state.regions.at(static_cast<std::size_t>(reg->sizeIdx));
    return entry.first ? Made(MessageOf(entry.second), "made message") : nullptr;
}

} // namespace

STANDIN_EXPORT DmtxMessage *dmtxDecodeMatrixRegion(DmtxDecode *, DmtxRegion *reg, int fix)
{
    return DecodeRegion(reg, fix, "dmtxDecodeMatrixRegion");
}

STANDIN_EXPORT DmtxMessage *dmtxDecodeMosaicRegion(DmtxDecode *, DmtxRegion *reg, int fix)
{
    return DecodeRegion(reg, fix, "dmtxDecodeMosaicRegion");
}

STANDIN_EXPORT DmtxPassFail dmtxRegionDestroy(DmtxRegion **reg)
{
    return Destroy(reg, "dmtxRegionDestroy");
}

#ifndef DMTX_STANDIN_WITHOUT_SEVERAL
STANDIN_EXPORT DmtxRegion *dmtxRegionFindNext(DmtxDecode *, DmtxTime *timeout)
{
    g_state.calls.emplace_back("dmtxRegionFindNext");
    g_state.searchTimeouts.push_back(timeout);
    if (timeout)
        g_state.searchDeadlines.push_back(*timeout);
    if (g_searches++ == g_state.throwAtSearch)
        throw std::runtime_error("stand-in: search failed");
    if (g_nextRegion >= g_state.regions.size())
        return nullptr;
    auto *region = new DmtxRegion{};
    region->sizeIdx = static_cast<int>(g_nextRegion++);
    return Made(region, "made region");
}
#endif

STANDIN_EXPORT DmtxImage *dmtxImageCreate(unsigned char *pxl, int width, int height, int pack)
{
    g_state.calls.push_back("dmtxImageCreate " + std::to_string(width) + "x" + std::to_string(height) + " " +
                            std::to_string(pack));
    g_state.imageWidth = width;
    g_state.imageHeight = height;
    g_state.imagePacking = pack;
    if (g_state.failImageCreate || !pxl || width < 1 || height < 1)
        return nullptr;
    auto *image = new DmtxImage{};
    image->width = width;
    image->height = height;
    image->pixelPacking = pack;
    image->pxl = pxl;
    return Made(image, "made image");
}

STANDIN_EXPORT DmtxPassFail dmtxImageDestroy(DmtxImage **img)
{
    return Destroy(img, "dmtxImageDestroy");
}

STANDIN_EXPORT DmtxPassFail dmtxImageSetProp(DmtxImage *, int prop, int value)
{
    g_state.calls.push_back("dmtxImageSetProp " + std::to_string(prop) + "=" + std::to_string(value));
    return DmtxPass;
}

STANDIN_EXPORT int dmtxGetSymbolAttribute(int, int)
{
    return DmtxUndefined;
}

#ifndef DMTX_STANDIN_WITHOUT_SEVERAL
STANDIN_EXPORT DmtxPassFail dmtxMessageDestroy(DmtxMessage **msg)
{
    if (Released(*msg, "dmtxMessageDestroy")) {
        delete[] (*msg)->output;
        delete *msg;
    }
    *msg = nullptr;
    return DmtxPass;
}
#endif
