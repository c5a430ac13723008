// The decode options: their defaults, the scaling of the search area, and what
// ApplyDecodeOptions hands to the library (the stand-in records it; the real library shows
// that the defaults are accepted and a bad value is not).

#include "dmtx/DataMatrixBarcode.h"
#include "support/DmtxStandIn.h"
#include "support/SymbolFactory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A new record holds the defaults, so nothing reads an unset field; InitDecodeOptions puts them
// back over whatever a record held before.
TEST(DecodeOptions, ANewRecordAndInitHoldEveryDefault)
{
    // Every field gets a value no default has (0x5a5a for the numbers, true for the flag), so any
    // field InitDecodeOptions failed to reset would show up below.
    TDecodeOptions scribbled;
    scribbled.edgeMin = scribbled.edgeMax = scribbled.scanGap = scribbled.timeLimitMs = 0x5a5a;
    scribbled.squareDevn = scribbled.sizeIdxExpected = scribbled.edgeThresh = 0x5a5a;
    scribbled.xMin = scribbled.xMax = scribbled.yMin = scribbled.yMax = 0x5a5a;
    scribbled.rangeInPercent = true;
    scribbled.maxCorrections = scribbled.useMosaic = 0x5a5a;
    InitDecodeOptions(scribbled);
    // The same checks cover a value-initialised record and the re-initialised one, so the
    // constructor and InitDecodeOptions must agree field by field.
    for (const TDecodeOptions &options : {TDecodeOptions{}, scribbled}) {
        EXPECT_EQ(options.edgeMin, -1);
        EXPECT_EQ(options.edgeMax, -1);
        EXPECT_EQ(options.scanGap, 2);
        EXPECT_EQ(options.timeLimitMs, -1);
        EXPECT_EQ(options.squareDevn, -1);
        EXPECT_EQ(options.sizeIdxExpected, DmtxSymbolShapeAuto);
        // Together with the line above, this pins DmtxSymbolShapeAuto to -1, the value the
        // Defaults row below expects handed over as property 204.
        EXPECT_EQ(options.sizeIdxExpected, -1);
        EXPECT_EQ(options.edgeThresh, 5);
        EXPECT_EQ(options.xMin, -1);
        EXPECT_EQ(options.xMax, -1);
        EXPECT_EQ(options.yMin, -1);
        EXPECT_EQ(options.yMax, -1);
        EXPECT_FALSE(options.rangeInPercent);
        EXPECT_EQ(options.maxCorrections, DmtxUndefined);
        EXPECT_EQ(options.useMosaic, 0);
    }
}

// One row: a bound, the image width or height it applies to, whether the bound is a percentage,
// and the pixel position ScaleRangeValue must give.
struct ScaleCase
{
    std::int32_t value;
    std::int32_t extent;
    bool inPercent;
    std::int32_t expected;
};

// Lets gtest print a failing row as, for example, "50 of 740 in percent" instead of raw bytes.
void PrintTo(const ScaleCase &c, std::ostream *os)
{
    *os << c.value << " of " << c.extent << (c.inPercent ? " in percent" : " in pixels");
}

class ScaleRangeValueTest : public testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScaleRangeValueTest, GivesThePixelPosition)
{
    const ScaleCase &c = GetParam();
    EXPECT_EQ(ScaleRangeValue(c.value, c.extent, c.inPercent), c.expected);
}

// The percent rows fit value × (extent − 1) / 100, truncated and kept within 0..extent − 1: 50 of
// 740 gives 50 × 739 / 100 = 369, 150 gives 739 and -5 gives 0. For 50 of INT_MAX, 50 × 2147483646
// exceeds 32 bits before it is brought back down to 1073741823. Pixel rows come back unchanged,
// even past the extent.
INSTANTIATE_TEST_SUITE_P(Table, ScaleRangeValueTest,
                         testing::Values(
                             // a page 740 wide
                             ScaleCase{0, 740, true, 0}, ScaleCase{1, 740, true, 7}, ScaleCase{50, 740, true, 369},
                             ScaleCase{99, 740, true, 731}, ScaleCase{100, 740, true, 739},
                             ScaleCase{150, 740, true, 739}, ScaleCase{-5, 740, true, 0},
                             // 480 high
                             ScaleCase{50, 480, true, 239}, ScaleCase{100, 480, true, 479},
                             // below zero: clamped with percent, untouched without
                             ScaleCase{-2, 740, true, 0}, ScaleCase{-2, 740, false, -2},
                             ScaleCase{800, 740, false, 800}, ScaleCase{INT_MIN, 740, false, INT_MIN},
                             // values that overflow 32 bits when multiplied
                             ScaleCase{INT_MAX, 740, true, 739}, ScaleCase{INT_MIN, 740, true, 0},
                             ScaleCase{INT_MAX, INT_MAX, true, INT_MAX - 1}, ScaleCase{50, INT_MAX, true, 1073741823},
                             ScaleCase{INT_MIN, INT_MAX, true, 0},
                             // degenerate extents leave only position 0
                             ScaleCase{50, 1, true, 0}, ScaleCase{50, 0, true, 0}, ScaleCase{50, INT_MIN, true, 0}));

// ---- ApplyDecodeOptions against the recording stand-in

using Props = std::vector<std::pair<int, int>>;

struct ApplyCase
{
    const char *name;
    std::function<void(TDecodeOptions &)> change;
    int rejectProperty;
    int throwProperty;
    bool accepted;
    Props handedOver; // in order
};

void PrintTo(const ApplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ApplyDecodeOptionsTest : public testing::TestWithParam<ApplyCase>
{
protected:
    DmtxStandIn standIn;
};

TEST_P(ApplyDecodeOptionsTest, HandsOverInOrderAndStopsAtTheFirstRejection)
{
    const ApplyCase &c = GetParam();
    TDecodeOptions options;
    InitDecodeOptions(options);
    c.change(options);
    // Kept to show below that ApplyDecodeOptions scales percentages into values of its own and
    // leaves the caller's record as it was.
    const TDecodeOptions before = options;

    // A 740 × 480 image at three bytes a pixel; its width and height are the extents that
    // percentage bounds are scaled against.
    std::vector<unsigned char> pixels(740 * 480 * 3);
    const DmtxEntryPoints &api = DmtxApi();
    const DmtxImagePtr image(api.dmtxImageCreate(pixels.data(), 740, 480, DmtxPack24bppRGB));
    const DmtxDecodePtr decoder(api.dmtxDecodeCreate(image.get(), 1));
    standIn.state().rejectProperty = c.rejectProperty;
    standIn.state().throwProperty = c.throwProperty;

    // The throwing row expects false here rather than an exception, so a throw while handing over
    // must not leave ApplyDecodeOptions.
    EXPECT_EQ(ApplyDecodeOptions(decoder.get(), image.get(), options), c.accepted);
    EXPECT_EQ(standIn.state().decodeProps, c.handedOver);
    EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0) << "the caller's record changed";
}

const auto kDefaults = [](TDecodeOptions &) {};
const auto kEverything = [](TDecodeOptions &o) {
    o.scanGap = 3;
    o.edgeMin = 10;
    o.edgeMax = 300;
    o.squareDevn = 40;
    o.sizeIdxExpected = DmtxSymbolSquareAuto;
    o.edgeThresh = 20;
    o.xMin = 10;
    o.xMax = 90;
    o.yMin = 50;
    o.yMax = 100;
    o.rangeInPercent = true;
};
// Expected order: scanGap first, then the edge, squareness, size and threshold values, then the
// four bounds scaled against 740 × 480. 10% of x gives 10 × 739 / 100 = 73, 90% gives 665, 50% of
// y gives 239 and 100% gives 479; sizeIdxExpected appears as -2 for DmtxSymbolSquareAuto.
const Props kEverythingProps = {{202, 3}, {200, 10}, {201, 300}, {203, 40}, {204, -2}, {205, 20},
                                {400, 73}, {401, 665}, {402, 239}, {403, 479}};

// Read together, the rows show several rules. scanGap (202), sizeIdxExpected (204) and edgeThresh
// (205) are handed over at any value, and the other fields only when not -1. A refused property is
// itself recorded and ends the list, so the 401 row keeps the first eight pairs. A throw at 200
// stops after {200, 10}.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyDecodeOptionsTest,
    testing::Values(
        ApplyCase{"Defaults", kDefaults, -1, -1, true, {{202, 2}, {204, -1}, {205, 5}}},
        ApplyCase{"EverythingScaledInPercent", kEverything, -1, -1, true, kEverythingProps},
        ApplyCase{"AlwaysHandedOverEvenAtMinusOne",
                  [](TDecodeOptions &o) { o.scanGap = o.sizeIdxExpected = o.edgeThresh = -1; }, -1, -1, true,
                  {{202, -1}, {204, -1}, {205, -1}}},
        ApplyCase{"BoundsInPixelsAreNotClamped",
                  [](TDecodeOptions &o) {
                      // In pixels the bounds go through as given, below zero and past the
                      // 740-pixel width alike.
                      o.xMin = -2;
                      o.xMax = 800;
                  },
                  -1, -1, true, {{202, 2}, {204, -1}, {205, 5}, {400, -2}, {401, 800}}},
        ApplyCase{"MinusTwoInPercentBecomesZero",
                  [](TDecodeOptions &o) {
                      o.yMin = -2;
                      o.rangeInPercent = true;
                  },
                  -1, -1, true, {{202, 2}, {204, -1}, {205, 5}, {402, 0}}},
        ApplyCase{"MinusOneBoundIsNeverScaled",
                  [](TDecodeOptions &o) {
                      // -1 marks an unset bound and is left out before any scaling, so no 400–403
                      // pair appears even in percent.
                      o.xMin = o.xMax = o.yMin = o.yMax = -1;
                      o.rangeInPercent = true;
                  },
                  -1, -1, true, {{202, 2}, {204, -1}, {205, 5}}},
        ApplyCase{"RejectedScanGapSendsNothingMore", kEverything, 202, -1, false, {{202, 3}}},
        ApplyCase{"RejectionHalfWayKeepsTheEarlierOnes", kEverything, 401, -1, false,
                  Props(kEverythingProps.begin(), kEverythingProps.begin() + 8)},
        ApplyCase{"ErrorWhileHandingOverIsFalse", kEverything, -1, 200, false, {{202, 3}, {200, 10}}}),
    [](const testing::TestParamInfo<ApplyCase> &info) { return std::string(info.param.name); });

// ---- the real library

class ApplyDecodeOptionsReal : public testing::Test
{
protected:
    // Each test loads the system libdmtx and unloads it afterwards, so the next test starts with
    // no library loaded.
    void SetUp() override { SymbolFactory::UseSystemLibdmtx(); }
    void TearDown() override { UnloadDmtxLibrary(); }

    bool apply(const std::function<void(TDecodeOptions &)> &change)
    {
        TDecodeOptions options;
        InitDecodeOptions(options);
        change(options);
        std::vector<unsigned char> pixels(740 * 480 * 3, 255);
        const DmtxImagePtr image(DmtxApi().dmtxImageCreate(pixels.data(), 740, 480, DmtxPack24bppRGB));
        const DmtxDecodePtr decoder(DmtxApi().dmtxDecodeCreate(image.get(), 1));
        return ApplyDecodeOptions(decoder.get(), image.get(), options);
    }
};

TEST_F(ApplyDecodeOptionsReal, AcceptsTheDefaultsAndTheReadersSettings)
{
    EXPECT_TRUE(apply(kDefaults));
    EXPECT_TRUE(apply([](TDecodeOptions &o) {
        o.timeLimitMs = 500;
        o.scanGap = 2;
    }));
    EXPECT_TRUE(apply(kEverything));
}

TEST_F(ApplyDecodeOptionsReal, RejectsWhatTheLibraryRefuses)
{
    // Here the refusal comes from the library itself: a scan gap of 0 and an edge threshold of 0
    // each make ApplyDecodeOptions give false.
    EXPECT_FALSE(apply([](TDecodeOptions &o) { o.scanGap = 0; }));
    EXPECT_FALSE(apply([](TDecodeOptions &o) { o.edgeThresh = 0; }));
}

} // namespace
