#pragma once

#include "support/DmtxStandInState.h"
#include "support/ScopedDmtxLibraryFile.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// The libdmtx stand-in that the tests build (tests/dmtx_standin), loaded into the binding for
// the life of the object. Its state() says what the stand-in does and records every call, so a
// test can check the binding's calls, their order and values, and that every object the
// stand-in handed out was destroyed exactly once.
class DmtxStandIn
{
public:
    enum class Variant {
        Full,                // every entry point, recording
        WithoutTimeExceeded, // lacks dmtxTimeExceeded only
        WithoutSeveral,      // lacks dmtxEncodeCreate, dmtxRegionFindNext and dmtxMessageDestroy
    };

    // The file of a variant in the build folder.
    static QString libraryPath(Variant variant);
    // A white 740 x 480 page whose first pixel has the given colour: the mark that the
    // stand-in's switches (DMTX_STANDIN_ABORT_ON_MAGENTA, DMTX_STANDIN_HANG_ON_GREEN) go wrong on.
    static QImage MarkedPage(QColor firstPixel = Qt::white);

    // Loads the full variant with LoadDmtxLibrary and starts from a fresh state; throws
    // std::runtime_error when the binding did not load it.
    DmtxStandIn();

    DmtxStandInState &state() { return *m_state; }
    // The recorded calls, for readable failure messages and comparisons.
    QStringList calls() const;

private:
    ScopedDmtxLibraryFile m_file;
    DmtxStandInState *m_state = nullptr;
};

// The stand-in builds that lack entry points, with the one a load must name: the first missing
// in table order. Shared by the binding's tests and the program's start-up tests.
struct MissingEntryPointCase
{
    const char *name;
    DmtxStandIn::Variant variant;
    const char *named;
};

inline const MissingEntryPointCase kMissingEntryPointCases[] = {
    // never called by the station, yet its absence stops the start-up
    {"OnlyTimeExceeded", DmtxStandIn::Variant::WithoutTimeExceeded, "dmtxTimeExceeded"},
    // lacks dmtxEncodeCreate, dmtxRegionFindNext and dmtxMessageDestroy
    {"Several", DmtxStandIn::Variant::WithoutSeveral, "dmtxEncodeCreate"},
};

inline void PrintTo(const MissingEntryPointCase &c, std::ostream *os)
{
    *os << c.name;
}

// Names the parameterised cases after the table's names.
struct MissingEntryPointCaseName
{
    template <typename Info> std::string operator()(const Info &info) const { return info.param.name; }
};
