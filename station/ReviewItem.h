#pragma once

#include <QDateTime>
#include <QString>

// One file of a day's review folder, as its record (review.tsv) tells it: a page the station
// could not file and the operator settles (an item), or a file kept for the record only (a
// cleared list, an earlier list, the earlier image of a repeated code).
struct ReviewItem
{
    enum class Kind {
        Unread,   // no code found (<time>_<seq>_unread.png)
        Refused,  // a code that can't be a file name or was cut at a zero byte (_refused.png)
        NotFiled, // a code read whose filing failed (_notfiled.png), the code kept with it
        Cleared,  // a page a clear dropped before it was read (_cleared.png)
        Held,     // a page of a recovery store the operator discarded (held-*/page-*.bmp)
        Deleted,  // a page the operator deleted from the strip (_deleted.png): decided already
        Kept      // kept for the record only: not an item
    };
    enum class Decision {
        None,
        ReadLonger, // read by a longer search, the code accepted by the operator
        Keyed,      // the code typed from the ticket's printed number
        SetAside,   // not a ticket, torn, a blank sheet
        Deleted     // deleted from the strip by the operator
    };

    QString file;       // its path in the day's review folder ("held-.../page-1.bmp" for a held page)
    Kind kind = Kind::Kept;
    QString reason;     // why it is here; the code, for a page read and not filed or refused
    QDateTime time;     // when it was kept
    int sheet = 0;      // the sheet's place in its run (0: not known)
    QString source;     // the scan source it came from (empty: not known)
    bool found = false; // listed from the folder: kept before its record had a line for it

    Decision decision = Decision::None;
    QString code;        // the code filed (ReadLonger, Keyed)
    QString word;        // the operator's word (SetAside)
    QDateTime decidedAt;
    QString account;
    QString filingCode;  // a filing begun under this code and not decided: a kill came between

    bool isItem() const { return kind != Kind::Kept; }
    bool isUndecided() const { return isItem() && decision == Decision::None; }
};
