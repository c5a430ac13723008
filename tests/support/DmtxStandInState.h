#pragma once

// What the libdmtx stand-in (tests/dmtx_standin) does and what it saw. The stand-in exports
// the library's entry points with the same C signatures and hands out its own objects; a test
// reaches this record through the exported function dmtxStandInState (see DmtxStandIn.h).
// Shared by the stand-in library and the tests, which are built by the same compiler.

#include <dmtx.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

struct DmtxStandInState
{
    // ---- behaviour, set by the test before the call
    int rejectProperty = -1;        // dmtxDecodeSetProp answers DmtxFail for this property id
    int throwProperty = -1;         // dmtxDecodeSetProp throws std::runtime_error for this id
    bool failImageCreate = false;   // dmtxImageCreate returns null
    bool failDecodeCreate = false;  // dmtxDecodeCreate returns null
    // One entry per region that dmtxRegionFindNext hands out, in order; after the last one it
    // returns null. An entry's first member says whether the region decodes; the second holds
    // the message bytes (a zero byte may sit inside).
    std::vector<std::pair<bool, std::string>> regions;
    int throwAtSearch = -1;         // the search call (counted from 0) that throws instead

    // ---- records
    std::vector<std::string> calls;               // every entry point called, in order
    std::vector<std::pair<int, int>> decodeProps; // dmtxDecodeSetProp: property, value
    std::vector<const DmtxTime *> searchTimeouts; // dmtxRegionFindNext: the pointer passed
    std::vector<DmtxTime> searchDeadlines;        // ... and the time it pointed to, if any
    std::vector<int> decodeCorrections;           // the third argument of each region decode
    std::vector<unsigned char> pixels;            // the image's buffer as dmtxDecodeCreate saw it
    int imageWidth = 0, imageHeight = 0, imagePacking = 0;

    // Every object handed out and not yet destroyed, and destroy calls that got a handle the
    // stand-in never made or had destroyed already (or a null one).
    std::set<const void *> live;
    int created = 0;
    int destroyed = 0;
    int badDestroys = 0;
};
