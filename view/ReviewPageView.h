#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A page kept for review, large: fit to the widget, zoomed with the wheel (about the middle),
// and a rectangle the operator drags around the symbol, in the page's own pixels.
class ReviewPageView : public QWidget
{
    Q_OBJECT
  public:
    explicit ReviewPageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    // 1 is the page fit to the widget.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The rectangle dragged, in the page's pixels (null: none).
    QRect selection() const { return m_selection; }
    void clearSelection();

    static constexpr double kZoomStep = 1.25;
    static constexpr double kMostZoom = 8.0;

  signals:
    void selectionChanged(const QRect &selection);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    // Where the page is drawn in the widget.
    QRectF pageArea() const;
    QPoint toPage(const QPointF &widgetPoint) const;

    QImage m_image;
    double m_zoom = 1.0;
    QRect m_selection;
    bool m_dragging = false;
    QPoint m_dragStart;
};
