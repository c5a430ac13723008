#include "support/SharpenedLookTicket.h"

#include "dmtx/DataMatrixBarcode.h"
#include "imaging/PageNormalizer.h"
#include "reading/TicketReader.h"
#include "support/SymbolFactory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Ink as a share of full black, one value per pixel, row by row.
struct Ink {
    int width;
    int height;
    std::vector<double> cover;
    double &at(int x, int y) { return cover[size_t(y) * size_t(width) + size_t(x)]; }
};

Ink blank(int width, int height) { return {width, height, std::vector<double>(size_t(width) * size_t(height))}; }

// Wavy lines `period` px apart and about `stroke` px wide, at `strength` of full ink.
void addLines(Ink &ink, double period, double stroke, double strength)
{
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const double phase = (y + 3.0 * std::sin(x * 2 * std::numbers::pi / 40.0)) / period;
            const double fraction = phase - std::floor(phase);
            const double distance = std::min(fraction, 1 - fraction) * period;
            ink.at(x, y) = std::clamp(stroke / 2 + 0.5 - distance, 0.0, 1.0) * strength;
        }
}

// The symbol in the middle of the page at `contrast` of full ink, printed over what is there.
void addSymbol(Ink &ink, const QByteArray &code, int moduleSize, double contrast)
{
    SymbolFactory::Options options;
    options.moduleSize = moduleSize;
    options.margin = 2 * moduleSize;
    const QImage mark =
        SymbolFactory::encode(code, options).convertToFormat(QImage::Format_Grayscale8);
    const int left = (ink.width - mark.width()) / 2, top = (ink.height - mark.height()) / 2;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) {
            const double symbol = (255 - mark.constScanLine(y)[x]) / 255.0 * contrast;
            double &here = ink.at(left + x, top + y);
            here = 1 - (1 - here) * (1 - symbol);
        }
}

// Soft print: a Gaussian blur of standard deviation sigma px, edge pixels repeated, and the
// page as an RGB888 scan of it.
QImage printed(const Ink &ink, double sigma)
{
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += kernel[size_t(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
    for (double &weight : kernel)
        weight /= total;
    const int w = ink.width, h = ink.height;
    std::vector<double> across(ink.cover.size()), down(ink.cover.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = -reach; k <= reach; ++k)
                sum += kernel[size_t(k + reach)] * ink.cover[size_t(y) * size_t(w) + size_t(std::clamp(x + k, 0, w - 1))];
            across[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    QImage page(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = -reach; k <= reach; ++k)
                sum += kernel[size_t(k + reach)] * across[size_t(std::clamp(y + k, 0, h - 1)) * size_t(w) + size_t(x)];
            const uchar level = uchar(std::lround(255 * (1 - std::clamp(sum, 0.0, 1.0))));
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = level;
        }
    }
    return page;
}

} // namespace

QString SharpenedLookTicket::name(Recipe recipe)
{
    switch (recipe) {
    case Recipe::SoftSmallModules:
        return QStringLiteral("soft print, small modules");
    case Recipe::SoftPrint:
        return QStringLiteral("soft print");
    case Recipe::FadedOnFineLines:
        return QStringLiteral("faded on fine lines");
    case Recipe::SoftCard:
        return QStringLiteral("soft print on a 740 x 480 card");
    case Recipe::SoftAndPale:
        return QStringLiteral("soft and pale print");
    }
    return {};
}

QByteArray SharpenedLookTicket::code(Recipe recipe)
{
    switch (recipe) {
    case Recipe::SoftSmallModules:
        return "SOFT-3155";
    case Recipe::SoftPrint:
        return "SOFT-4260";
    case Recipe::FadedOnFineLines:
        return "FADED-510";
    case Recipe::SoftCard:
        return "CARD-3155";
    case Recipe::SoftAndPale:
        return "SWAP-22";
    }
    return {};
}

QImage SharpenedLookTicket::draw(Recipe recipe)
{
    // Each recipe: the sheet, the module size in pixels, the symbol's ink, the blur as a part of
    // a module, and whether faint wavy lines run under the symbol.
    struct Print {
        int width, height, module;
        double ink, blur;
        bool lines;
    };
    const auto print = [recipe]() -> Print {
        switch (recipe) {
        case Recipe::SoftSmallModules:
            return {1000, 650, 3, 1.0, 0.55, false};
        case Recipe::SoftPrint:
            return {1000, 650, 4, 1.0, 0.6, false};
        case Recipe::FadedOnFineLines:
            return {1000, 650, 4, 0.5, 0.5, true};
        case Recipe::SoftCard:
            return {740, 480, 3, 1.0, 0.55, false};
        case Recipe::SoftAndPale:
            return {1000, 650, 4, 0.7, 0.6, false};
        }
        return {};
    }();
    if (print.width == 0)
        return {};
    Ink ink = blank(print.width, print.height);
    if (print.lines)
        addLines(ink, 8, 4, 0.1);
    addSymbol(ink, code(recipe), print.module, print.ink);
    return printed(ink, print.blur * print.module);
}

QString SharpenedLookTicket::check(const QImage &page, const QByteArray &code)
{
    TDecodeOptions patient = TicketDecodeOptions();
    patient.timeLimitMs = 3000;
    QStringList lines;
    DecodeDataMatrix(NormalizePage(page), lines, patient);
    if (!lines.isEmpty())
        return QStringLiteral("the stretched page gave \"%1\" within 3 s").arg(lines.join(u'|'));
    DecodeDataMatrix(page, lines, patient);
    if (!lines.isEmpty())
        return QStringLiteral("the page as scanned gave \"%1\" within 3 s").arg(lines.join(u'|'));
    // The search goes on for further symbols after the first: the bound is on finding it.
    TDecodeOptions quick = TicketDecodeOptions();
    quick.timeLimitMs = 250;
    DecodeDataMatrix(SharpenedPage(page), lines, quick);
    if (lines != QStringList{QString::fromLatin1(code)})
        return QStringLiteral("the sharpened page gave \"%1\" within 250 ms").arg(lines.join(u'|'));
    return {};
}
