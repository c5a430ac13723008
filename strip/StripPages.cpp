/*
 * Keeps the strip as a vector of pages, each an image, its PageKey and a finished flag, plus one
 * selected index (-1 for none). Insert and remove keep the selection on the same page while
 * indexes shift. pagesChanged carries -1 for a change to the list or the index of one replaced
 * image; removal and clear also emit selectionChanged. Reads by index go through page(), which
 * throws std::out_of_range. Mutators ignore a bad index, except insert, which clamps it.
 */
#include "strip/StripPages.h"

#include <algorithm>
#include <stdexcept>

StripPages::StripPages(QObject *parent) : QObject(parent) {}

const StripPages::Page &StripPages::page(int index) const
{
    if (index < 0 || index >= imageCount())
        throw std::out_of_range("strip page index out of range");
    return m_pages[static_cast<size_t>(index)];
}

const QImage &StripPages::image(int index) const
{
    return page(index).image;
}

PageKey StripPages::key(int index) const
{
    return page(index).key;
}

int StripPages::indexOf(const PageKey &key) const
{
    const auto found = std::find_if(m_pages.begin(), m_pages.end(), [&key](const Page &each) { return each.key == key; });
    return found == m_pages.end() ? -1 : int(found - m_pages.begin());
}

bool StripPages::isFinished(int index) const
{
    return page(index).finished;
}

void StripPages::setFinished(const PageKey &key)
{
    if (const int index = indexOf(key); index >= 0 && !key.isNull())
        m_pages[static_cast<size_t>(index)].finished = true;
}

void StripPages::appendImage(const QImage &image, PageKey key)
{
    insertImage(imageCount(), image, key);
}

void StripPages::insertImage(int index, const QImage &image, PageKey key)
{
    index = std::clamp(index, 0, imageCount());
    // A null key is replaced by PageKey::New(); a key that is passed in is kept.
    m_pages.insert(m_pages.begin() + index, Page{image, key.isNull() ? PageKey::New() : key, false});
    // With selection 2 and an insert at 1, the selected page moves to 3 and stays selected.
    if (m_selected >= index)
        ++m_selected;
    emit pagesChanged(-1);
}

void StripPages::replaceImage(int index, const QImage &image)
{
    if (index < 0 || index >= imageCount())
        return;
    Page &changed = m_pages[static_cast<size_t>(index)];
    changed.image = image;
    // After this, indexOf with the old key returns -1.
    changed.key = changed.key.nextRevision();
    changed.finished = false;
    emit pagesChanged(index);
}

void StripPages::removeImage(int index)
{
    if (index < 0 || index >= imageCount())
        return;
    m_pages.erase(m_pages.begin() + index);
    // With selection 3 and removal of page 1, the selection becomes 2; removing the selected page
    // deselects.
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
    emit pagesChanged(-1);
    emit selectionChanged(m_selected);
}

void StripPages::moveImage(int from, int to)
{
    if (from < 0 || from >= imageCount() || to < 0 || to >= imageCount() || from == to)
        return;
    // The selection index is not moved here.
    Page moved = std::move(m_pages[static_cast<size_t>(from)]);
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + to, std::move(moved));
    emit pagesChanged(-1);
}

void StripPages::clear()
{
    m_pages.clear();
    m_selected = -1;
    emit pagesChanged(-1);
    emit selectionChanged(m_selected);
}

void StripPages::setSelectedImage(int index)
{
    const int selected = (index >= 0 && index < imageCount()) ? index : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectionChanged(m_selected);
}

void StripPages::unSelectImage(int index)
{
    if (index == m_selected)
        setSelectedImage(-1);
}
