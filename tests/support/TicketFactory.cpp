/*
 * Draws synthetic ticket pages: card-coloured stock with a frame, a title rule and blocks standing
 * for words, then one or more Data Matrix symbols from SymbolFactory, each drawn turned about its
 * centre. An optional box blur and Gaussian noise follow. All randomness comes from one Mersenne
 * Twister seeded from the design, so a design repeats its random choices. randomDesign derives a
 * whole design from a seed and keeps the symbol and its quiet zone on the page.
 */
#include "support/TicketFactory.h"

#include "support/SymbolFactory.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const QColor kCard(246, 243, 235); // card stock, not pure white

// Lines of word blocks where a ticket has its printed text, left of the usual symbol place.
void DrawPrint(QPainter &painter, const QSize &page, std::mt19937 &random)
{
    const QColor ink(40, 40, 48);
    painter.setPen(QPen(ink, 2));
    painter.setBrush(Qt::NoBrush);
    // The frame is inset 12 px and shrunk by 25 px, so with the 2 px pen it stays inside the page.
    painter.drawRect(QRect(QPoint(12, 12), page - QSize(25, 25)));
    painter.drawLine(24, 70, page.width() - 24, 70);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    std::uniform_int_distribution<int> wordWidth(10, 44);
    std::uniform_int_distribution<int> glyphHeight(7, 10);
    // Word blocks stop at 55 % of the width, e.g. before x 550 on a 1000 px page, so the right
    // part is left bare.
    const int right = page.width() * 55 / 100;
    // Rows step 24 px until y reaches 70 and 22 px after it, so they fall at 28, skip 52 and 76,
    // then continue at 98, 120 and on, while a 12 px row still fits above the bottom margin.
    for (int y = 28; y + 12 < page.height() - 24; y += (y < 70 ? 24 : 22)) {
        if (y > 40 && y < 80)
            continue; // the rule under the title
        for (int x = 28; x < right;) {
            const int w = wordWidth(random);
            // The last word of a row is cut off at right instead of running past it.
            painter.drawRect(x, y, std::min(w, right - x), glyphHeight(random));
            x += w + 7;
        }
    }
}

void AddNoise(QImage &page, double level, std::mt19937 &random)
{
    // One draw per pixel is added to all three channels, so the noise stays grey; each channel is
    // clamped to 0..255.
    std::normal_distribution<double> noise(0, level);
    for (int y = 0; y < page.height(); ++y) {
        // Reading pixels as QRgb needs a 32-bit format; draw makes its pages as RGB32.
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int delta = int(std::lround(noise(random)));
            const auto shift = [delta](int v) { return std::clamp(v + delta, 0, 255); };
            line[x] = qRgb(shift(qRed(line[x])), shift(qGreen(line[x])), shift(qBlue(line[x])));
        }
    }
}

// Box blur, one horizontal and one vertical pass, edges clamped.
void Blur(QImage &page, int radius)
{
    const int w = page.width();
    const int h = page.height();
    const int window = 2 * radius + 1;
    std::vector<QRgb> copy(static_cast<std::size_t>(w) * h);
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass copies the page first, so every sum reads that pass's input and never values
        // it has already written.
        for (int y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(page.constScanLine(y)), w, copy.data() + qsizetype{y} * w);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int r = 0, g = 0, b = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Pass 0 runs along rows and pass 1 down columns; samples beyond the page
                    // repeat the edge pixel.
                    const int sx = pass == 0 ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = pass == 1 ? std::clamp(y + k, 0, h - 1) : y;
                    const QRgb p = copy[static_cast<std::size_t>(sy) * w + sx];
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
                // Integer division truncates: with radius 1, a window summing to 766 gives 255.
                line[x] = qRgb(r / window, g / window, b / window);
            }
        }
    }
}

} // namespace

QImage TicketFactory::draw(const Design &design)
{
    const QSize size = design.portrait ? QSize(kShortSide, kLongSide) : QSize(kLongSide, kShortSide);
    // The one generator feeds the word blocks and then the noise in that order, so reordering
    // these calls changes every page.
    std::mt19937 random(design.seed);
    QImage page(size, QImage::Format_RGB32);
    page.fill(kCard);
    {
        // The painter has its own scope, so it has ended before the blur and noise write pixels
        // directly.
        QPainter painter(&page);
        DrawPrint(painter, size, random);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const Symbol &symbol : design.symbols) {
            SymbolFactory::Options options;
            options.moduleSize = symbol.moduleSize;
            options.margin = 2 * symbol.moduleSize; // the printed quiet zone
            const QImage image = SymbolFactory::encode(symbol.text, options);
            // The box is centred on the origin, so translate and rotate turn the symbol about its
            // centre.
            const QRectF box(-image.width() / 2.0, -image.height() / 2.0, image.width(), image.height());
            painter.save();
            painter.translate(symbol.centre);
            painter.rotate(symbol.rotation);
            // Printed straight onto the card: the quiet zone is bare card, not a white label
            // (a label's faint edge sends the library's search on long detours).
            painter.fillRect(box, kCard);
            // Darken keeps the darker value of each channel: the symbol's white modules leave the
            // card showing, and its dark modules print over it.
            painter.setCompositionMode(QPainter::CompositionMode_Darken);
            painter.drawImage(box.topLeft(), image);
            painter.restore();
        }
    }
    if (design.blurRadius > 0)
        Blur(page, design.blurRadius);
    if (design.noise > 0)
        AddNoise(page, design.noise, random);
    return page;
}

TicketFactory::Design TicketFactory::randomDesign(std::uint32_t seed, bool blur)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Design design;
    design.seed = seed;
    // One page in four is portrait, on a draw of 0 from 0..3.
    design.portrait = pick(0, 3) == 0;
    Symbol symbol;
    const int length = pick(10, 16);
    for (int i = 0; i < length; ++i)
        symbol.text.append(i < 2 ? char('A' + pick(0, 25)) : char('0' + pick(0, 9)));
    symbol.moduleSize = pick(4, 8);
    // Rotation comes in tenths: a draw of -60..60 gives -6.0 to 6.0 degrees.
    symbol.rotation = pick(-60, 60) / 10.0;
    // Keep the whole symbol with its quiet zone on the card, whatever the turn.
    const double reach = 0.75 * (18 + 4) * symbol.moduleSize;
    const int w = design.portrait ? kShortSide : kLongSide;
    const int h = design.portrait ? kLongSide : kShortSide;
    symbol.centre = QPointF(pick(int(reach) + 16, w - int(reach) - 16), pick(int(reach) + 16, h - int(reach) - 16));
    design.symbols.append(symbol);
    // noise is a standard deviation of 2 to 10 levels.
    design.noise = pick(2, 10);
    // This draw is made whatever blur says, so blur only decides whether the radius 1 blur is
    // applied.
    const bool blurred = pick(0, 3) == 0;
    design.blurRadius = blur && blurred ? 1 : 0;
    return design;
}
