#pragma once

#include "strip/PageKey.h"

#include <QImage>
#include <QObject>
#include <vector>

// The pages of the strip: an ordered list of images (index 0 first) with at most one selected
// page. This is the source of truth for what the reading pass writes; the strip widget only
// shows it. Pages are held whole, at their scanned depth. Each page has its key (PageKey): a
// new one when it comes in, a new revision when its image is replaced. A page the running pass
// has finished with (filed, not read, refused) stays in view until the pass empties the strip,
// marked finished: nothing keeps it as a page still to read.
class StripPages : public QObject
{
    Q_OBJECT
public:
    explicit StripPages(QObject *parent = nullptr);

    int imageCount() const { return static_cast<int>(m_pages.size()); }
    const QImage &image(int index) const;
    PageKey key(int index) const;
    // The index of the page with this key (its revision too), or -1.
    int indexOf(const PageKey &key) const;
    // -1 when no page is selected.
    int selectedImage() const { return m_selected; }

    // A null key gives the page a new one.
    void appendImage(const QImage &image, PageKey key = {});
    // Inserts at index, cut back to 0..imageCount().
    void insertImage(int index, const QImage &image, PageKey key = {});
    // The page's image changes: a new revision, not finished.
    void replaceImage(int index, const QImage &image);
    void removeImage(int index);
    void moveImage(int from, int to);
    void clear();

    // The running pass has finished with the page of this key; a key of no page is ignored.
    // Quiet: the strip looks the same (whoever keeps the pages is told by the pass).
    void setFinished(const PageKey &key);
    bool isFinished(int index) const;

    // Selecting an index outside the pages deselects.
    void setSelectedImage(int index);
    void unSelectImage(int index);

signals:
    // The list of pages or one page's image changed (index -1: the whole list).
    void pagesChanged(int index);
    void selectionChanged(int selected);

private:
    struct Page
    {
        QImage image;
        PageKey key;
        bool finished = false;
    };
    const Page &page(int index) const;
    std::vector<Page> m_pages;
    int m_selected = -1;
};
