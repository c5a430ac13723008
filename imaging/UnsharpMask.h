#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Sharpening by an unsharp mask on 8-bit grey: each pixel moves away from its Gaussian-blurred
// neighbourhood by amount times the difference, out = in + amount * (in - blurred), rounded
// and clamped to 0..255, with no threshold. The blur is separable, along the rows and then
// along the columns, with a kernel of standard deviation `radius` pixels cut off at three
// deviations; pixels beyond an edge repeat the edge pixel. A flat image stays flat, and a
// radius or an amount of 0 leaves every pixel as it is.
class UnsharpMask
{
  public:
    // Throws QuorvelError when radius is negative or above kLargestRadius, or amount is
    // negative or above kLargestAmount.
    UnsharpMask(double radius, double amount);

    double radius() const { return radius_; }
    double amount() const { return amount_; }

    // The sharpened image, Format_Grayscale8. Any other format is converted to 8-bit grey
    // first (Qt's weighting of the channels).
    QImage apply(const QImage &image) const;

    // Fraction bits of the blur's fixed-point weights, and of the blurred values between and
    // after the two passes: 255 x 2^8 and the sums of the second pass stay within 32 bits.
    static constexpr int kWeightBits = 14;
    static constexpr int kBlurBits = 8;
    // The amount as a fixed-point factor with kAmountBits fraction bits.
    static constexpr int kAmountBits = 8;
    static constexpr double kLargestRadius = 50;
    static constexpr double kLargestAmount = 16;

  private:
    double radius_;
    double amount_;
    // weights_[k] for the taps at distance k (0 .. reach); their sum, both sides counted, is
    // exactly 2^kWeightBits.
    std::vector<std::int32_t> weights_;
    std::int32_t amountFixed_;
};
