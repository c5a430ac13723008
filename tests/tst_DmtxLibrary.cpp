// The libdmtx binding: loading the system library, a missing library, and libraries that lack
// entry points (stand-ins built by the tests).

#include "dmtx/DmtxLibrary.h"
#include "support/DmtxStandIn.h"
#include "support/ScopedDmtxLibraryFile.h"

#include <gtest/gtest.h>

namespace {

int ResolvedSlots()
{
    int resolved = 0;
    const DmtxEntryPoints &api = DmtxApi();
#define QUORVEL_COUNT_SLOT(name) resolved += api.name != nullptr;
    QUORVEL_DMTX_ENTRY_POINTS(QUORVEL_COUNT_SLOT)
#undef QUORVEL_COUNT_SLOT
    return resolved;
}

constexpr int kEntryPoints = 22; // libdmtx 0.7.7 has no dmtxTimeDestroy

TEST(DmtxLibrary, LoadsTheSystemLibraryAndResolvesEveryEntryPoint)
{
    ScopedDmtxLibraryFile system{QString()};
    EXPECT_EQ(DmtxLibraryFile(), "libdmtx.so.0");
    LoadDmtxLibrary();
    ASSERT_TRUE(DmtxLoaded());
    EXPECT_EQ(ResolvedSlots(), kEntryPoints);
    // The real library answers through the table (Debian's 0.7.7 calls itself 0.7.5, so the
    // text is not compared).
    EXPECT_NE(DmtxApi().dmtxVersion(), nullptr);
    EXPECT_EQ(DmtxApi().dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, 0), 10);

    UnloadDmtxLibrary();
    EXPECT_FALSE(DmtxLoaded());
    EXPECT_EQ(ResolvedSlots(), 0);
}

TEST(DmtxLibrary, SecondLoadKeepsTheLibraryAlreadyLoaded)
{
    DmtxStandIn standIn;
    const auto findNext = DmtxApi().dmtxRegionFindNext;
    // Pointing the variable elsewhere shows that the second call does not load again.
    qputenv("QUORVEL_LIBDMTX", DmtxStandIn::libraryPath(DmtxStandIn::Variant::WithoutSeveral).toLocal8Bit());
    EXPECT_NO_THROW(LoadDmtxLibrary());
    EXPECT_TRUE(DmtxLoaded());
    EXPECT_EQ(DmtxApi().dmtxRegionFindNext, findNext);
}

TEST(DmtxLibrary, MissingLibraryIsSilentAndALaterLoadTriesAgain)
{
    ScopedDmtxLibraryFile missing(QStringLiteral("/nonexistent/libdmtx.so.0"));
    EXPECT_EQ(DmtxLibraryFile(), "/nonexistent/libdmtx.so.0");
    EXPECT_NO_THROW(LoadDmtxLibrary());
    EXPECT_FALSE(DmtxLoaded());
    EXPECT_EQ(ResolvedSlots(), 0);

    qputenv("QUORVEL_LIBDMTX", DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full).toLocal8Bit());
    LoadDmtxLibrary();
    EXPECT_TRUE(DmtxLoaded());
    EXPECT_EQ(ResolvedSlots(), kEntryPoints);
}

class DmtxLibraryMissingEntryPoint : public testing::TestWithParam<MissingEntryPointCase>
{
};

TEST_P(DmtxLibraryMissingEntryPoint, StopsWithTheFirstMissingNameAndStaysUnloaded)
{
    const QString path = DmtxStandIn::libraryPath(GetParam().variant);
    ScopedDmtxLibraryFile file(path);
    try {
        LoadDmtxLibrary();
        FAIL() << "no start-up error for " << path.toStdString();
    } catch (const DmtxStartupError &error) {
        EXPECT_EQ(std::string(error.what()), path.toStdString() + ": missing entry point " + GetParam().named);
    }
    EXPECT_FALSE(DmtxLoaded());
    EXPECT_EQ(ResolvedSlots(), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, DmtxLibraryMissingEntryPoint, testing::ValuesIn(kMissingEntryPointCases),
                         MissingEntryPointCaseName());

} // namespace
