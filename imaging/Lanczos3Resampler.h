#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

// Lanczos3 resampling to an exact size, the aspect ratio not kept. Separable: one pass along
// the rows, then one along the columns. When shrinking, the kernel is widened by the scale
// factor so that every source pixel counts; when growing it keeps its 3-pixel radius. Pixels
// beyond an edge repeat the edge pixel. Weights are precomputed per target row and column as
// fixed-point integers, and every result is rounded and clamped to 0..255. The result is always Format_RGB888, whatever the input's format; an image that
// already has the target size keeps its pixel values (only its format is changed).
class Lanczos3Resampler
{
public:
    // The weights for one pair of sizes, reusable for every page of that size. Throws
    // QuorvelError when a size is empty.
    Lanczos3Resampler(QSize source, QSize target);

    QSize sourceSize() const { return source_; }
    QSize targetSize() const { return target_; }

    // image must have sourceSize(); throws QuorvelError otherwise.
    QImage resample(const QImage &image) const;

    // Fraction bits of the fixed-point weights. 14 keep every weight (at most about 1.1) within
    // a signed 16-bit value, so that SSE2 multiplies two taps at once (pmaddwd); the rounding of
    // the weights then costs less than a tenth of a level.
    static constexpr int kWeightBits = 14;

private:
    // The weights of one direction: target position i takes count[i] source pixels from
    // first[i] on, with weights[i * stride ...].
    struct Axis
    {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<std::int32_t> weights;
        int stride = 0;
    };
    static Axis MakeAxis(int sourceLength, int targetLength);

    QSize source_;
    QSize target_;
    Axis horizontal_;
    Axis vertical_;
};

// Resamples image to width x height with a Lanczos3Resampler made for the purpose.
QImage ResampleLanczos3(const QImage &image, int width, int height);
