#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>

#include <cstdint>

// Draws ticket-like pages as the scanner delivers them: a card of about 94 x 61 mm at 200 dpi
// (740 x 480 landscape, 480 x 740 portrait) with a printed frame, rules and lines of "text"
// (dark word blocks; no fonts, so it works without a GUI application), one or more DataMatrix
// symbols made by libdmtx's encoder (SymbolFactory), optional small rotation, grey noise and
// blur. Everything is drawn deterministically from the design and its seed.
class TicketFactory
{
public:
    static constexpr int kLongSide = 740;  // 94 mm at 200 dpi
    static constexpr int kShortSide = 480; // 61 mm at 200 dpi

    struct Symbol
    {
        QByteArray text;
        QPointF centre{560, 240}; // on the page, pixels
        int moduleSize = 6;       // pixels; 4 to 8 is 0.5 to 1 mm at 200 dpi
        double rotation = 0;      // degrees, clockwise
    };

    struct Design
    {
        bool portrait = false;
        QList<Symbol> symbols;
        double noise = 0;   // standard deviation of the grey noise, in levels of 255
        int blurRadius = 0; // box blur radius in pixels (0: sharp)
        std::uint32_t seed = 1;
    };

    // The page, in Format_RGB32.
    static QImage draw(const Design &design);

    // A varied but readable ticket for the generated sets: one symbol with a ticket code of
    // 10 to 16 characters, modules of 4 to 8 px, turned by up to 6 degrees, placed well inside
    // the card, noise of 2 to 10 levels, blur radius 1 on one page in four (when `blur`), one
    // in four pages portrait.
    static Design randomDesign(std::uint32_t seed, bool blur = true);
};
