#pragma once

#include <QString>
#include <QStringList>

// What one decode of one image gave: its lines, or the failure that ended it with the lines
// found before it.
struct DecodeAnswer
{
    QStringList lines;
    bool cutAtZeroByte = false; // a line was cut at a zero byte (see DecodeDataMatrix)
    bool failed = false;
    QString failure;
    // Another decode ran for some of the time this one did. libdmtx's search is bounded by
    // wall-clock time, so a search that shared the processors may have searched less than one
    // alone: a page it gave nothing for is decoded again alone before it counts as unread.
    bool overlapped = false;
};
