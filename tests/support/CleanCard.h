#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

// A clean white card with DataMatrix symbols side by side across its middle, made by libdmtx's
// own encoder (SymbolFactory; the real library must be loaded). Without printed text around the
// symbols libdmtx's search over the whole card ends in a fraction of a second even without a
// time limit, so results never depend on the machine's load. Format_RGB888.
QImage CleanCard(const QList<QByteArray> &texts, int moduleSize = 6, QSize size = QSize(740, 480));
