/*
 * Draws a spinning arc both as a live widget and as a single pixmap frame, using one shared
 * painting routine. The widget's timer moves the angle on and repaints, and it runs only from show
 * to hide.
 */
#include "ui/theme/busy_indicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(int size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour) {
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(size, size);
    // Sixteen milliseconds with six-degree steps gives about sixty frames a second and one full
    // turn every sixty ticks.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintArc(painter, QRectF(rect()), m_colour, m_angle);
}

QPixmap BusyIndicator::frame(int size, const QColor& colour, int angle) {
    // Twice the size at a device pixel ratio of 2, so the frame still measures size logical pixels
    // but stays sharp on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintArc(painter, QRectF(0, 0, size, size), colour, angle);
    return pixmap;
}

void BusyIndicator::paintArc(QPainter& painter, const QRectF& bounds, const QColor& colour,
                             int angle) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width, and never under 2: a 40 px indicator gets a 4 px stroke.
    // The arc is then inset by half the stroke so the pen stays inside the bounds.
    const qreal stroke = qMax(2.0, bounds.width() / 10.0);
    const QRectF arc = bounds.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = colour;
    track.setAlpha(40);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(arc);
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, clockwise from the top.
    painter.drawArc(arc, (90 - angle) * 16, -100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}
