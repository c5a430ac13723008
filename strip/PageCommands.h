#pragma once

class StripPages;

// The strip's page commands, each on the selected page. A command without a page to act on does
// nothing and none reports anything.

// Deletes the selected page. Afterwards the page that took its index is selected, the new last
// page when the last one went, nothing when the strip is empty.
void DeleteSelectedPage(StripPages &pages);

// Moves the selected page to index `to`; the pages from `to` up move back one place. The
// selection stays on the index the page left, which now holds the page that stood just in front
// of it. Nothing happens without a selection, for `to` below 0 or when the page is already there.
void MoveSelectedPage(StripPages &pages, int to);
void MoveSelectedPageToFront(StripPages &pages);
void MoveSelectedPageForward(StripPages &pages);

// Turns the selected page counter-clockwise by a multiple of 90 degrees, exactly; when pages
// exist and none is selected, the first page is selected and turned. The page keeps its place
// and stays selected.
void RotateSelectedPage(StripPages &pages, int degrees);
