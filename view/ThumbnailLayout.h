#pragma once

#include <optional>

class ThumbnailGrid;

// The column layout of the strip: n columns of thumbnails fill the strip's outer width W, and a
// thumbnail's height is its width times a factor that grows with the column count.
struct ThumbnailLayout
{
    int columns = 1;
    int thumbWidth = 1;
    int thumbHeight = 1;

    friend bool operator==(const ThumbnailLayout &, const ThumbnailLayout &) = default;
};

// The lowest and highest column count that leads to a layout.
inline constexpr int kMinGridColumns = 1;
inline constexpr int kMaxGridColumns = 5;
// What the strip's frame, spacing and scroll bar take from its outer width.
inline constexpr int kStripWidthReserve = 28;

// The thumbnail width for n columns: W - 28 for one column, otherwise (W - 28) / n rounded to
// the nearest whole number with a half going to the even neighbour (1083 / 2 gives 542,
// 1081 / 2 gives 540). At least 1, so that a very narrow strip stays usable.
int ThumbnailWidthFor(int outerWidth, int columns);

// The thumbnail height for a thumbnail width and n columns: width x (0.07 + 0.10 n), where the
// factor is the 80-bit extended value nearest to the decimal one and the product is rounded to
// a 64-bit significand before it is rounded to a whole number, a half going to the even
// neighbour (50 x 0.17 gives 8, 150 x 0.27 gives 40, 750 x 0.27 gives 203). Computed exactly in
// integers, so it gives the same on every platform and under any floating-point rounding mode.
// At least 1. columns must be 1 to 5.
int ThumbnailHeightFor(int thumbWidth, int columns);

// The layout for a strip of outer width W and n columns; nothing for n outside 1 to 5.
std::optional<ThumbnailLayout> ThumbnailLayoutFor(int outerWidth, int columns);

// Lays the grid out in n columns under its redraw lock, which is released on every path, also
// when a setter throws. The height is taken from the width as the grid reads it back. An n
// outside 1 to 5 changes nothing and takes no lock. Returns whether a layout was applied.
bool ApplyThumbnailLayout(ThumbnailGrid &grid, int columns);
