#pragma once

#include <QMetaType>
#include <QtGlobal>
#include <atomic>

// Who a page of the strip is: an id given once, when it was scanned (or restored), and a
// revision that each change of its image (a rotation) makes anew. What is kept of a page or
// made from it (its file in the recovery store, its decode made on arrival) is known by its key,
// so the same pixels of two sheets are two pages, and a turned page is not the page it was.
struct PageKey
{
    quint64 id = 0; // 0: no page of the strip
    quint32 revision = 0;

    bool isNull() const { return id == 0; }
    bool operator==(const PageKey &other) const = default;

    // A page never seen before; safe from any thread (a sheet read ahead gets its key as it
    // arrives).
    static PageKey New()
    {
        static std::atomic<quint64> next{0};
        return {++next, 0};
    }
    PageKey nextRevision() const { return {id, revision + 1}; }
};

Q_DECLARE_METATYPE(PageKey)
