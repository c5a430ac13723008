/*
 * Commands on the selected page of a StripPages: each checks that there is a page to act on and
 * calls one StripPages mutator. Where that mutator shifts or clears the selection, the command
 * then sets the selection again.
 */
#include "strip/PageCommands.h"

#include "imaging/Rotation.h"
#include "strip/StripPages.h"

#include <algorithm>

void DeleteSelectedPage(StripPages &pages)
{
    const int selected = pages.selectedImage();
    if (selected < 0 || selected >= pages.imageCount())
        return;
    // removeImage clears the selection when it deletes the selected page.
    pages.removeImage(selected);
    // Selecting past the end (the strip is now empty) selects nothing.
    pages.setSelectedImage(std::min(selected, pages.imageCount() - 1));
}

void MoveSelectedPage(StripPages &pages, int to)
{
    const int from = pages.selectedImage();
    if (from < 0 || to < 0 || from == to)
        return;
    // moveImage also ignores a `to` past the last page.
    pages.moveImage(from, to);
    // The selection is an index: it stays on `from`.
    pages.setSelectedImage(from);
}

void MoveSelectedPageToFront(StripPages &pages)
{
    MoveSelectedPage(pages, 0);
}

void MoveSelectedPageForward(StripPages &pages)
{
    // With page 0 selected, `to` is -1, so nothing moves.
    MoveSelectedPage(pages, pages.selectedImage() - 1);
}

void RotateSelectedPage(StripPages &pages, int degrees)
{
    if (pages.imageCount() == 0)
        return;
    if (pages.selectedImage() < 0)
        pages.setSelectedImage(0);
    const int selected = pages.selectedImage();
    pages.replaceImage(selected, RotateCcw(pages.image(selected), degrees));
}
