#include "imaging/UnsharpMask.h"

#include "base/QuorvelError.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kOne = std::int32_t(1) << UnsharpMask::kWeightBits;

// The rows pass keeps kBlurBits fraction bits of its kWeightBits.
constexpr int kRowShift = UnsharpMask::kWeightBits - UnsharpMask::kBlurBits;

// Along one row: out[x] = sum of weights[k] * (in[x - k] + in[x + k]) (the centre once), with
// kBlurBits fraction bits. padded holds the row with `reach` edge pixels repeated on each side.
// The taps are the outer loop so that the inner one runs over contiguous pixels and the
// compiler can vectorise it.
void BlurRow(const std::uint8_t *padded, int width, const std::int32_t *weights, int reach,
             std::int32_t *sums, std::uint16_t *out)
{
    const std::uint8_t *centre = padded + reach;
    for (int x = 0; x < width; ++x)
        sums[x] = weights[0] * centre[x] + (std::int32_t(1) << (kRowShift - 1));
    for (int k = 1; k <= reach; ++k) {
        const std::int32_t w = weights[k];
        const std::uint8_t *left = centre - k;
        const std::uint8_t *right = centre + k;
        for (int x = 0; x < width; ++x)
            sums[x] += w * (left[x] + right[x]);
    }
    for (int x = 0; x < width; ++x)
        out[x] = std::uint16_t(sums[x] >> kRowShift);
}

} // namespace

UnsharpMask::UnsharpMask(double radius, double amount) : radius_(radius), amount_(amount)
{
    if (!(radius >= 0 && radius <= kLargestRadius) || !(amount >= 0 && amount <= kLargestAmount))
        throw QuorvelError(QStringLiteral("Cannot sharpen with a radius of %1 and an amount of %2")
                               .arg(radius)
                               .arg(amount));
    amountFixed_ = std::int32_t(std::lround(amount * (1 << kAmountBits)));
    const int reach = int(std::ceil(3 * radius));
    if (reach == 0) {
        weights_ = {kOne};
        return;
    }
    std::vector<double> kernel(size_t(reach) + 1);
    double total = 0;
    for (int k = 0; k <= reach; ++k) {
        kernel[size_t(k)] = std::exp(-double(k) * k / (2 * radius * radius));
        total += k == 0 ? kernel[0] : 2 * kernel[size_t(k)];
    }
    weights_.resize(kernel.size());
    std::int32_t sides = 0;
    for (int k = 1; k <= reach; ++k) {
        weights_[size_t(k)] = std::int32_t(std::lround(kernel[size_t(k)] / total * kOne));
        sides += 2 * weights_[size_t(k)];
    }
    // The centre takes what rounding left over, so that a flat image blurs to itself exactly.
    weights_[0] = kOne - sides;
}

QImage UnsharpMask::apply(const QImage &image) const
{
    QImage grey = image.format() == QImage::Format_Grayscale8
                      ? image.copy()
                      : image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || weights_.size() == 1 || amountFixed_ == 0)
        return grey;
    const int width = grey.width(), height = grey.height();
    const int reach = int(weights_.size()) - 1;
    const std::int32_t *weights = weights_.data();

    // The rows pass into a whole image of 16-bit blurred values.
    std::vector<std::uint16_t> rows(size_t(width) * size_t(height));
    std::vector<std::uint8_t> padded(size_t(width) + 2 * size_t(reach));
    std::vector<std::int32_t> sums(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *line = grey.constScanLine(y);
        std::fill_n(padded.begin(), reach, line[0]);
        std::copy_n(line, width, padded.begin() + reach);
        std::fill_n(padded.begin() + reach + width, reach, line[width - 1]);
        BlurRow(padded.data(), width, weights, reach, sums.data(),
                rows.data() + size_t(y) * size_t(width));
    }

    // The columns pass, row by row over contiguous values, and the mask on the way out.
    const std::int32_t half = std::int32_t(1) << (kWeightBits - 1);
    const std::int32_t amountHalf = std::int32_t(1) << (kBlurBits + kAmountBits - 1);
    const auto row = [&](int y) {
        return rows.data() + size_t(std::clamp(y, 0, height - 1)) * size_t(width);
    };
    for (int y = 0; y < height; ++y) {
        const std::uint16_t *centre = row(y);
        std::int32_t *sum = sums.data();
        for (int x = 0; x < width; ++x)
            sum[x] = weights[0] * centre[x] + half;
        for (int k = 1; k <= reach; ++k) {
            const std::int32_t w = weights[k];
            const std::uint16_t *up = row(y - k);
            const std::uint16_t *down = row(y + k);
            for (int x = 0; x < width; ++x)
                sum[x] += w * (up[x] + down[x]);
        }
        std::uint8_t *line = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Both in kBlurBits fraction bits; the difference times the amount in
            // kBlurBits + kAmountBits, rounded to the nearest level.
            const std::int32_t in = std::int32_t(line[x]) << kBlurBits;
            const std::int32_t blurred = sum[x] >> kWeightBits;
            const std::int32_t moved =
                (in << kAmountBits) + amountFixed_ * (in - blurred) + amountHalf;
            const std::int32_t value = moved >> (kBlurBits + kAmountBits);
            line[x] = std::uint8_t(std::clamp(value, 0, 255));
        }
    }
    return grey;
}
