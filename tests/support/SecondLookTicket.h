#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Pages that libdmtx misses once the reading pass has stretched them to 740 x 480 but finds
// as they were scanned: the cases of the reader's second look. Each recipe has a clean
// counterpart of the same page size that is read after the stretch already. Drawn with
// libdmtx's own encoder (SymbolFactory; the real library must be loaded), deterministically.
class SecondLookTicket
{
  public:
    enum class Recipe {
        CornerOfLargeSheet, // modules of 3 px in a corner of a 1700 x 1100 sheet
        TurnedOnNarrowPage, // modules of 2 px turned 20 degrees on a 500 x 800 page
        NoisySmallPhoto,    // a noisy photo of about 240 x 240 around the symbol
    };
    static QList<Recipe> Recipes()
    {
        return {Recipe::CornerOfLargeSheet, Recipe::TurnedOnNarrowPage, Recipe::NoisySmallPhoto};
    }
    static QString name(Recipe recipe);

    // The ticket code of the recipe's symbol. libdmtx's search depends on the symbol's exact
    // pixels, so each recipe has the code it was checked with.
    static QByteArray code(Recipe recipe);
    // The page as scanned, RGB888.
    static QImage draw(Recipe recipe);
    // The same page size and code with a clean symbol that is read after the stretch already.
    static QImage drawClean(Recipe recipe);

    // What a recipe must show with libdmtx: no line from the stretched page (turned when
    // narrow, 740 x 480) within 5 s, and the code from the page as scanned within 50 ms, with
    // the reader's own options otherwise. Empty when the page does both; otherwise what failed.
    static QString check(const QImage &page, const QByteArray &code);
};
