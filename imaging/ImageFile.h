#pragma once

#include <QImage>
#include <QString>

// Loading a ticket or page image from a file: BMP, PNG, JPEG, PPM/PGM/PBM and (multi-page) TIFF,
// recognised by content rather than by extension. The QImage keeps the file's pixel depth, since
// a filed ticket image is written back with the depth it was loaded with:
//   1 bit -> Mono, 8-bit palette -> Indexed8, 8-bit grey -> Grayscale8 (Indexed8 for a BMP),
//   24-bit colour -> RGB888, 32-bit BMP -> RGB32 (ARGB32 with an alpha mask),
//   colour with alpha -> ARGB32.

// Loads page pageIndex (counted from 0; only a TIFF has more than page 0). Throws QuorvelError
// naming the path and the reason: "Cannot open file \"<path>\". <system reason>" for a file
// that is missing, unreadable or a folder, "Cannot read image file \"<path>\". <reason>" for an
// empty, damaged or unknown one, "Cannot read page <n> of \"<path>\". <reason>" for a bad page.
QImage LoadImageFile(const QString &path, int pageIndex = 0);

// The number of pages LoadImageFile can load from the file: the page count of a TIFF, 1 for any
// other file. Throws QuorvelError as LoadImageFile does when the file can't be opened or read.
int ImageFilePageCount(const QString &path);

// Whether a file name is that of an image file the loader reads, by its ending (any case):
// .bmp .png .jpg .jpeg .tif .tiff .pbm .pgm .ppm .pnm. What a folder of sheets holds beside them
// (a list of codes, notes) is not a sheet.
bool IsImageFileName(const QString &name);
