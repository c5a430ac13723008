#pragma once

#include <QImage>
#include <QObject>
#include <vector>

// The pages of the strip: an ordered list of images (index 0 first) with at most one selected
// page. This is the source of truth for what the reading pass writes; the strip widget only
// shows it. Pages are held whole, at their scanned depth.
class StripPages : public QObject
{
    Q_OBJECT
public:
    explicit StripPages(QObject *parent = nullptr);

    int imageCount() const { return static_cast<int>(m_pages.size()); }
    const QImage &image(int index) const;
    // -1 when no page is selected.
    int selectedImage() const { return m_selected; }

    void appendImage(const QImage &image);
    // Inserts at index, cut back to 0..imageCount().
    void insertImage(int index, const QImage &image);
    void replaceImage(int index, const QImage &image);
    void removeImage(int index);
    void moveImage(int from, int to);
    void clear();

    // Selecting an index outside the pages deselects.
    void setSelectedImage(int index);
    void unSelectImage(int index);

signals:
    // The list of pages or one page's image changed (index -1: the whole list).
    void pagesChanged(int index);
    void selectionChanged(int selected);

private:
    std::vector<QImage> m_pages;
    int m_selected = -1;
};
