#include "support/SecondLookTicket.h"

#include "imaging/PageNormalizer.h"
#include "reading/TicketReader.h"
#include "support/SymbolFactory.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{

QImage symbol(const QByteArray &code, int moduleSize)
{
    SymbolFactory::Options options;
    options.moduleSize = moduleSize;
    options.margin = 2 * moduleSize;
    return SymbolFactory::encode(code, options);
}

QImage sheet(QSize size)
{
    QImage page(size, QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

void addNoise(QImage &page, double level, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, level);
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width() * 3; x += 3) {
            const int delta = int(std::lround(noise(random)));
            for (int c = 0; c < 3; ++c)
                line[x + c] = uchar(std::clamp(line[x + c] + delta, 0, 255));
        }
    }
}

} // namespace

QString SecondLookTicket::name(Recipe recipe)
{
    switch (recipe) {
    case Recipe::CornerOfLargeSheet:
        return QStringLiteral("corner of a large sheet");
    case Recipe::TurnedOnNarrowPage:
        return QStringLiteral("turned on a narrow page");
    case Recipe::NoisySmallPhoto:
        return QStringLiteral("noisy small photo");
    }
    return {};
}

QByteArray SecondLookTicket::code(Recipe recipe)
{
    switch (recipe) {
    case Recipe::CornerOfLargeSheet:
        return "CORNER-17";
    case Recipe::TurnedOnNarrowPage:
        return "TURN-0";
    case Recipe::NoisySmallPhoto:
        return "NZ-1048";
    }
    return {};
}

QImage SecondLookTicket::draw(Recipe recipe)
{
    const QByteArray text = code(recipe);
    switch (recipe) {
    case Recipe::CornerOfLargeSheet: {
        // Stretched to 740 x 480 the modules are 1.3 px: below what the search can follow.
        QImage page = sheet(QSize(1700, 1100));
        QPainter(&page).drawImage(QPoint(40, 40), symbol(text, 3));
        return page;
    }
    case Recipe::TurnedOnNarrowPage: {
        // 500 px wide, so not turned: stretched sideways and squeezed upright, the turned
        // square becomes a slanted parallelogram.
        QImage page = sheet(QSize(500, 800));
        const QImage mark = symbol(text, 2);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(250, 400);
        painter.rotate(20);
        painter.drawImage(QPointF(-mark.width() / 2.0, -mark.height() / 2.0), mark);
        return page;
    }
    case Recipe::NoisySmallPhoto: {
        // Blown up three times, the grain becomes blobs whose edges the search follows one by
        // one for seconds.
        QImage page = sheet(QSize(240, 240));
        const QImage mark = symbol(text, 5);
        QPainter(&page).drawImage(QPoint((240 - mark.width()) / 2, (240 - mark.height()) / 2),
                                  mark);
        addNoise(page, 50, 8);
        return page;
    }
    }
    return {};
}

QImage SecondLookTicket::drawClean(Recipe recipe)
{
    const QImage scanned = draw(recipe);
    QImage page = sheet(scanned.size());
    // Modules that stay 4 px or more after the stretch, upright, in the middle of the page.
    const int moduleSize =
        recipe == Recipe::CornerOfLargeSheet ? 10 : (recipe == Recipe::TurnedOnNarrowPage ? 8 : 6);
    const QImage mark = symbol(code(recipe), moduleSize);
    QPainter(&page).drawImage(
        QPoint((page.width() - mark.width()) / 2, (page.height() - mark.height()) / 2), mark);
    return page;
}

QString SecondLookTicket::check(const QImage &page, const QByteArray &code)
{
    TDecodeOptions patient = TicketDecodeOptions();
    patient.timeLimitMs = 5000;
    QStringList lines;
    DecodeDataMatrix(NormalizePage(page), lines, patient);
    if (!lines.isEmpty())
        return QStringLiteral("the stretched page gave \"%1\" within 5 s").arg(lines.join(u'|'));
    // The search goes on for further symbols after the first: the bound is on finding it.
    TDecodeOptions quick = TicketDecodeOptions();
    quick.timeLimitMs = 50;
    DecodeDataMatrix(page, lines, quick);
    if (lines != QStringList{QString::fromLatin1(code)})
        return QStringLiteral("the page as scanned gave \"%1\" within 50 ms").arg(lines.join(u'|'));
    return {};
}
