#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Worn tickets that libdmtx misses both after the stretch to 740 x 480 and as scanned, but
// reads once the page as scanned is sharpened: the cases of the reader's sharpened look. Soft
// print is drawn as a symbol blurred with a Gaussian of about half a module; each recipe was
// tried against libdmtx with its own code, as the search depends on the exact pixels. Drawn with
// libdmtx's own encoder (SymbolFactory; the real library must be loaded), deterministically.
class SharpenedLookTicket
{
  public:
    enum class Recipe {
        SoftSmallModules, // 3 px modules blurred by 0.55 of a module, on a 1000 x 650 sheet
        SoftPrint,        // 4 px modules blurred by 0.6 of a module, on a 1000 x 650 sheet
        FadedOnFineLines, // 4 px modules at half contrast over faint wavy lines two modules
                          // apart, blurred by half a module, on a 1000 x 650 sheet
        SoftCard,         // 3 px modules blurred by 0.55 of a module on a 740 x 480 card
        SoftAndPale,      // 4 px modules at 70 % ink blurred by 0.6 of a module, on a 1000 x 650
                          // sheet: read with the reader's mask only (one of radius 1.5 px and
                          // amount 2, the two swapped, misses it)
    };
    static QList<Recipe> Recipes()
    {
        return {Recipe::SoftSmallModules, Recipe::SoftPrint, Recipe::FadedOnFineLines,
                Recipe::SoftCard, Recipe::SoftAndPale};
    }
    static QString name(Recipe recipe);
    static QByteArray code(Recipe recipe);
    // The page as scanned, RGB888.
    static QImage draw(Recipe recipe);

    // What a recipe must show with libdmtx and the reader's own options otherwise: no line from
    // the stretched page (turned when narrow, 740 x 480) nor from the page as scanned within
    // 3 s, and the code from the sharpened page as scanned (the reader's own UnsharpMask)
    // within 250 ms, half the reader's limit. Empty when the page does all three; otherwise what
    // failed.
    static QString check(const QImage &page, const QByteArray &code);
};
