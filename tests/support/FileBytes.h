#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The exact bytes of a file, for tests that compare what the program wrote byte for byte.
// A missing file reads as empty; check existence separately where it matters.
QByteArray ReadFileBytes(const QString &path);
// Writes bytes as another program would (in place, truncating); false when it could not.
bool WriteFileBytes(const QString &path, const QByteArray &bytes);
// Dates the file back to `modified` and takes every write bit away, as an operator protecting
// it would; a later rewrite then shows in the bytes, the mode or the date.
bool MarkReadOnly(const QString &path, const QDateTime &modified);
