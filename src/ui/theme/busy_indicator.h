#pragma once

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QPainter;

// A spinning arc that shows that something is awaited. It only animates
// while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, const QColor& colour, QWidget* parent = nullptr);

    // One frame of the spinning arc, for places that cannot hold a widget
    // (a button's icon); angle in degrees.
    static QPixmap frame(int size, const QColor& colour, int angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void paintArc(QPainter& painter, const QRectF& bounds, const QColor& colour, int angle);

    QColor m_colour;
    QTimer m_timer;
    int m_angle = 0;
};
