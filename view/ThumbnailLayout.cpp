#include "view/ThumbnailLayout.h"

#include "view/ThumbnailGrid.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// 128 bits hold a 31-bit width times a 64-bit significand exactly.
__extension__ typedef unsigned __int128 Wide;

// numerator / denominator rounded to the nearest whole number, a half to the even neighbour.
Wide divideHalfEven(Wide numerator, Wide denominator)
{
    Wide quotient = numerator / denominator;
    const Wide twiceRest = 2 * (numerator % denominator);
    if (twiceRest > denominator || (twiceRest == denominator && (quotient & 1)))
        ++quotient;
    return quotient;
}

Wide shiftHalfEven(Wide value, int shift)
{
    return shift == 0 ? value : divideHalfEven(value, Wide(1) << shift);
}

int bitLength(Wide value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// An 80-bit extended value: significand x 2^-scale, the significand with exactly 64 bits.
struct Extended
{
    Wide significand;
    int scale;
};

// The extended value nearest to numerator / denominator (a positive fraction below 2^63).
Extended nearestExtended(Wide numerator, Wide denominator)
{
    int scale = 0;
    while ((numerator << scale) / denominator < (Wide(1) << 63))
        ++scale;
    Wide significand = divideHalfEven(numerator << scale, denominator);
    if (significand == (Wide(1) << 64)) {
        significand >>= 1;
        --scale;
    }
    return {significand, scale};
}

} // namespace

int ThumbnailWidthFor(int outerWidth, int columns)
{
    const std::int64_t room = std::int64_t(outerWidth) - kStripWidthReserve;
    if (room <= 0 || columns < 1)
        return 1;
    const auto width = static_cast<std::int64_t>(divideHalfEven(Wide(room), Wide(columns)));
    return static_cast<int>(std::max<std::int64_t>(1, width));
}

int ThumbnailHeightFor(int thumbWidth, int columns)
{
    if (thumbWidth < 1 || columns < kMinGridColumns || columns > kMaxGridColumns)
        return 1;
    // The factor 0.07 + 0.10 n is (7 + 10 n) / 100.
    const Extended factor = nearestExtended(Wide(7 + 10 * columns), 100);
    // The exact product, then rounded to a 64-bit significand as the extended multiply does.
    Wide product = Wide(thumbWidth) * factor.significand;
    int scale = factor.scale;
    const int excess = bitLength(product) - 64;
    if (excess > 0) {
        product = shiftHalfEven(product, excess);
        scale -= excess;
    }
    // The width is below 2^31 and the factor below 1, so the scale stays positive.
    const Wide height = shiftHalfEven(product, scale);
    return static_cast<int>(std::max<Wide>(1, height));
}

std::optional<ThumbnailLayout> ThumbnailLayoutFor(int outerWidth, int columns)
{
    if (columns < kMinGridColumns || columns > kMaxGridColumns)
        return std::nullopt;
    const int width = ThumbnailWidthFor(outerWidth, columns);
    return ThumbnailLayout{columns, width, ThumbnailHeightFor(width, columns)};
}

bool ApplyThumbnailLayout(ThumbnailGrid &grid, int columns)
{
    if (columns < kMinGridColumns || columns > kMaxGridColumns)
        return false;
    struct RedrawLock
    {
        ThumbnailGrid &grid;
        explicit RedrawLock(ThumbnailGrid &g) : grid(g) { grid.lockUpdate(); }
        ~RedrawLock() { grid.unlockUpdate(); }
        RedrawLock(const RedrawLock &) = delete;
        RedrawLock &operator=(const RedrawLock &) = delete;
    } lock(grid);
    grid.setGridWidth(columns);
    grid.setThumbWidth(ThumbnailWidthFor(grid.outerWidth(), columns));
    grid.setThumbHeight(ThumbnailHeightFor(grid.thumbWidth(), columns));
    return true;
}
