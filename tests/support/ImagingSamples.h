#pragma once

#include <QImage>
#include <QString>

// Images for the imaging tests and benchmarks, made by the test itself.

// A colour image in which neighbouring pixels differ (no two pixels of a small image share a
// value), converted to format; for 1-bit formats an asymmetric black and white pattern.
QImage PatternImage(int width, int height, QImage::Format format);

// A scan-like colour page: smooth shading, text-like strokes and noise, reproducible.
QImage ScanLikePage(int width, int height);

// The interpreter that has Pillow (Debian's python3-pil); pyenv shims in PATH may lack it.
QString PythonWithPillow();

// The image resized by Pillow's LANCZOS filter, through files in folder. Returns a null image
// (and puts the reason in *error) when Pillow can't be run.
QImage PillowLanczos(const QImage &image, int width, int height, const QString &folder,
                     QString *error);

// Pillow's processor time in seconds for one LANCZOS resize of the image file at path (any
// format Pillow reads) to width x height: the best of three timeit rounds of `runs` calls,
// so that a machine shared with other work skews it as little as it can; -1 on failure.
double PillowLanczosSeconds(const QString &path, int width, int height, int runs);

// Pillow's processor time in seconds for one ImageFilter.UnsharpMask(radius, percent,
// threshold=0) of the image file at path, converted to mode "L" first: as
// PillowLanczosSeconds, -1 on failure.
double PillowUnsharpSeconds(const QString &path, double radius, int percent, int runs);
