/*
 * Defines the interface's virtual destructor out of line.
 */
#include "view/ThumbnailGrid.h"

ThumbnailGrid::~ThumbnailGrid() = default;
