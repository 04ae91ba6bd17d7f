/*
 * Paints a pixmap scaled into the widget's current size with its aspect ratio kept, and centred.
 * The preferred size is both the size hint and the maximum size.
 */
#include "ui/theme/fitted_picture.h"

#include <QPainter>

FittedPicture::FittedPicture(const QPixmap& pixmap, QSize preferredSize, QWidget* parent)
    : QWidget(parent)
    , m_pixmap(pixmap)
    , m_preferredSize(preferredSize) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumSize(preferredSize);
}

void FittedPicture::setPixmap(const QPixmap& pixmap) {
    m_pixmap = pixmap;
    update();
}

void FittedPicture::paintEvent(QPaintEvent*) {
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Uses the logical size so a high-density pixmap fits by its logical size. For example, a
    // 100×50 picture in a 300×100 widget becomes 200×100, placed 50 px from the left.
    const QSizeF fitted = m_pixmap.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    painter.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
}
