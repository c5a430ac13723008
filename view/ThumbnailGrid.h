#pragma once

// What the column layout needs of the strip: its outer width, the three layout values and a
// counted redraw lock under which the setters only record their values. The strip widget is the
// one real grid; the layout itself stays free of widgets.
class ThumbnailGrid
{
public:
    virtual ~ThumbnailGrid();

    // The whole control's width in pixels, frame and scroll bar included.
    virtual int outerWidth() const = 0;
    virtual void setGridWidth(int columns) = 0;
    virtual void setThumbWidth(int width) = 0;
    virtual int thumbWidth() const = 0;
    virtual void setThumbHeight(int height) = 0;
    virtual void lockUpdate() = 0;
    virtual void unlockUpdate() = 0;
};
