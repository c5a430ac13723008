#include "imaging/Lanczos3Resampler.h"

#include "base/QuorvelError.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kRadius = 3.0;

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double Lanczos3(double x)
{
    return (x > -kRadius && x < kRadius) ? Sinc(x) * Sinc(x / kRadius) : 0.0;
}

inline uchar Clamped(std::int32_t sum)
{
    const std::int32_t value = sum >> Lanczos3Resampler::kWeightBits;
    return uchar(value < 0 ? 0 : value > 255 ? 255 : value);
}

constexpr std::int32_t kHalf = std::int32_t(1) << (Lanczos3Resampler::kWeightBits - 1);

// A plain view of RGB888 rows, for the intermediate image and the QImages alike.
struct Rows
{
    const uchar *bits;
    qsizetype stride;
    const uchar *row(int y) const { return bits + qsizetype(y) * stride; }
};

struct MutableRows
{
    uchar *bits;
    qsizetype stride;
    uchar *row(int y) const { return bits + qsizetype(y) * stride; }
};

} // namespace

Lanczos3Resampler::Axis Lanczos3Resampler::MakeAxis(int sourceLength, int targetLength)
{
    const double scale = double(sourceLength) / targetLength;
    const double filterScale = std::max(scale, 1.0);
    const double support = kRadius * filterScale;
    Axis axis;
    axis.stride = int(std::ceil(support)) * 2 + 1;
    axis.first.resize(size_t(targetLength));
    axis.count.resize(size_t(targetLength));
    axis.weights.assign(size_t(targetLength) * size_t(axis.stride), 0);
    std::vector<double> kernel(size_t(axis.stride));
    for (int i = 0; i < targetLength; ++i) {
        const double centre = (i + 0.5) * scale;
        const int low = int(std::floor(centre - support + 0.5));
        const int high = int(std::floor(centre + support + 0.5)); // past the last tap
        const int first = std::clamp(low, 0, sourceLength - 1);
        const int last = std::clamp(high - 1, 0, sourceLength - 1);
        std::fill(kernel.begin(), kernel.end(), 0.0);
        double total = 0;
        for (int x = low; x < high; ++x) {
            // Taps beyond an edge fall on the edge pixel.
            const double weight = Lanczos3((x + 0.5 - centre) / filterScale);
            kernel[size_t(std::clamp(x, 0, sourceLength - 1) - first)] += weight;
            total += weight;
        }
        const int count = last - first + 1;
        axis.first[size_t(i)] = first;
        axis.count[size_t(i)] = count;
        std::int32_t *weights = axis.weights.data() + size_t(i) * size_t(axis.stride);
        for (int k = 0; k < count; ++k) {
            const double w = kernel[size_t(k)] / total * double(1 << kWeightBits);
            weights[k] = std::int32_t(std::lround(w));
        }
    }
    return axis;
}

Lanczos3Resampler::Lanczos3Resampler(QSize source, QSize target) : source_(source), target_(target)
{
    if (source.isEmpty() || target.isEmpty())
        throw QuorvelError(QStringLiteral("Cannot resample %1 x %2 pixels to %3 x %4")
                               .arg(source.width())
                               .arg(source.height())
                               .arg(target.width())
                               .arg(target.height()));
    if (source.width() != target.width())
        horizontal_ = MakeAxis(source.width(), target.width());
    if (source.height() != target.height())
        vertical_ = MakeAxis(source.height(), target.height());
}

namespace {

#if defined(__SSE2__)
// Two taps' weights side by side, as pmaddwd pairs them.
inline __m128i WeightPair(std::int32_t first, std::int32_t second)
{
    return _mm_set1_epi32(int((quint32(quint16(second)) << 16) | quint16(first)));
}

// Four 32-bit sums shifted down and clamped to 0..255 in the low four bytes.
inline quint32 Packed(__m128i sums)
{
    const __m128i shifted = _mm_srai_epi32(sums, Lanczos3Resampler::kWeightBits);
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif

// Along the rows: target rows [0, rowCount) of `to` from the same rows of `from`. Each source
// row is first spread to four bytes per pixel, so that one pixel's three channels (and an
// unused fourth) are summed together.
void ResampleRows(Rows from, MutableRows to, int rowCount, int sourceWidth, int targetWidth,
                  const int *first, const int *count, const std::int32_t *weights, int stride)
{
    // One spare pixel: an odd tap count reads a pair whose second weight is zero.
    std::vector<uchar> wide(size_t(sourceWidth + 1) * 4, 0);
    for (int y = 0; y < rowCount; ++y) {
        const uchar *source = from.row(y);
        for (int x = 0; x < sourceWidth; ++x)
            std::memcpy(&wide[size_t(x) * 4], source + 3 * qsizetype(x), 3);
        uchar *target = to.row(y);
        for (int x = 0; x < targetWidth; ++x) {
            const uchar *pixel = wide.data() + qsizetype(first[x]) * 4;
            const std::int32_t *w = weights + qsizetype(x) * stride;
            const int taps = count[x];
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            __m128i sums = _mm_set1_epi32(kHalf);
            for (int k = 0; k < taps; k += 2, pixel += 8) {
                // r0 r1 g0 g1 b0 b1 x0 x1 as 16-bit values, times w0 w1 w0 w1 ...
                std::int32_t one = 0, two = 0;
                std::memcpy(&one, pixel, 4);
                std::memcpy(&two, pixel + 4, 4);
                const __m128i pair = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(one), _mm_cvtsi32_si128(two)), zero);
                sums = _mm_add_epi32(
                    sums, _mm_madd_epi16(pair, WeightPair(w[k], k + 1 < taps ? w[k + 1] : 0)));
            }
            const quint32 rgbx = Packed(sums);
            std::memcpy(target + 3 * qsizetype(x), &rgbx, 3);
#else
            std::int32_t red = kHalf, green = kHalf, blue = kHalf;
            for (int k = 0; k < taps; ++k, pixel += 4) {
                red += pixel[0] * w[k];
                green += pixel[1] * w[k];
                blue += pixel[2] * w[k];
            }
            target[3 * x] = Clamped(red);
            target[3 * x + 1] = Clamped(green);
            target[3 * x + 2] = Clamped(blue);
#endif
        }
    }
}

// Along the columns: every target row is a weighted sum of whole source rows, two rows at a
// time, accumulated along the row so that the inner loop runs over contiguous bytes.
void ResampleColumns(Rows from, MutableRows to, int targetHeight, qsizetype rowBytes,
                     const int *first, const int *count, const std::int32_t *weights, int stride)
{
    std::vector<std::int32_t> sums(static_cast<size_t>(rowBytes + 16));
    std::int32_t *sum = sums.data();
    for (int y = 0; y < targetHeight; ++y) {
        std::fill(sums.begin(), sums.end(), kHalf);
        const std::int32_t *w = weights + qsizetype(y) * stride;
        for (int k = 0; k < count[y]; k += 2) {
            const uchar *one = from.row(first[y] + k);
            // An odd count pairs the last row with itself at weight zero.
            const bool pair = k + 1 < count[y];
            const uchar *two = pair ? from.row(first[y] + k + 1) : one;
            const std::int32_t w0 = w[k], w1 = pair ? w[k + 1] : 0;
            qsizetype i = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            const __m128i weightPair = WeightPair(w0, w1);
            for (; i + 16 <= rowBytes; i += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(one + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(two + i));
                const __m128i low = _mm_unpacklo_epi8(a, b);  // a0 b0 a1 b1 ... bytes 0-7
                const __m128i high = _mm_unpackhi_epi8(a, b); // bytes 8-15
                __m128i *s = reinterpret_cast<__m128i *>(sum + i);
                _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s),
                                                  _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weightPair)));
                _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1),
                                                      _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weightPair)));
                _mm_storeu_si128(s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2),
                                                      _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weightPair)));
                _mm_storeu_si128(s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3),
                                                      _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weightPair)));
            }
#endif
            for (; i < rowBytes; ++i)
                sum[i] += one[i] * w0 + two[i] * w1;
        }
        uchar *target = to.row(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            target[i] = Clamped(sum[i]);
    }
}

} // namespace

QImage Lanczos3Resampler::resample(const QImage &image) const
{
    if (image.size() != source_)
        throw QuorvelError(QStringLiteral("Cannot resample an image of %1 x %2 pixels with "
                                          "weights made for %3 x %4")
                               .arg(image.width())
                               .arg(image.height())
                               .arg(source_.width())
                               .arg(source_.height()));
    const QImage source = image.format() == QImage::Format_RGB888
                              ? image
                              : image.convertToFormat(QImage::Format_RGB888);
    if (source_ == target_)
        return source;

    QImage target(target_, QImage::Format_RGB888);
    if (target.isNull())
        throw QuorvelError(QStringLiteral("Cannot resample to %1 x %2 pixels: out of memory")
                               .arg(target_.width())
                               .arg(target_.height()));
    const Rows from{source.constBits(), source.bytesPerLine()};
    const MutableRows to{target.bits(), target.bytesPerLine()};
    const Axis &h = horizontal_;
    const Axis &v = vertical_;
    if (v.first.empty()) {
        ResampleRows(from, to, target_.height(), source_.width(), target_.width(), h.first.data(),
                     h.count.data(), h.weights.data(), h.stride);
        return target;
    }
    if (h.first.empty()) {
        ResampleColumns(from, to, target_.height(), qsizetype(target_.width()) * 3,
                        v.first.data(), v.count.data(), v.weights.data(), v.stride);
        return target;
    }

    // Both directions: along the rows first, then along the columns. The order matters where
    // the kernel overshoots at a hard edge, since the rows in between are clamped to 0..255;
    // this is the order of the common Lanczos implementations (Pillow's among them), so the
    // pages come out as they would there. Only the source rows that some target row uses are
    // resampled along the rows.
    const int usedFirst = v.first.front();
    const int usedRows = v.first.back() + v.count.back() - usedFirst;
    const qsizetype stride = qsizetype(target_.width()) * 3;
    std::vector<uchar> between(size_t(stride) * size_t(usedRows));
    ResampleRows(Rows{from.row(usedFirst), from.stride}, MutableRows{between.data(), stride},
                 usedRows, source_.width(), target_.width(), h.first.data(), h.count.data(),
                 h.weights.data(), h.stride);
    std::vector<int> shifted(v.first);
    for (int &row : shifted)
        row -= usedFirst;
    ResampleColumns(Rows{between.data(), stride}, to, target_.height(), stride, shifted.data(),
                    v.count.data(), v.weights.data(), v.stride);
    return target;
}

QImage ResampleLanczos3(const QImage &image, int width, int height)
{
    return Lanczos3Resampler(image.size(), QSize(width, height)).resample(image);
}
