/*
 * Draws one ring around whichever control got the keyboard focus by any means other than a mouse
 * click or a popup. An event filter on the application sees every FocusIn: follow records the
 * control and each parent up to its window, and place puts a RingWidget, a child of that window,
 * just outside the control. Move, resize, show and hide events on any recorded widget call place
 * again, and FocusOut on the control hides the ring. Only one instance exists, held in s_instance.
 */
#include "ui/theme/focus_ring.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

namespace {

// Space in pixels between the control's edge and the ring.
constexpr int gap = 1;

FocusRing* s_instance = nullptr;

// Paints the ring; never takes a click or the focus itself.
class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* window)
        : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        // Clicks pass through the ring to the control underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::focusAccent(), FocusRing::thickness));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half its width keeps the whole stroke
        // inside the widget: 1 pixel for a 2-pixel ring.
        const qreal half = FocusRing::thickness / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 6, 6);
    }
};

bool isGeometryChange(QEvent::Type type) {
    return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
           type == QEvent::Hide;
}

} // namespace

FocusRing::FocusRing(QObject* parent)
    : QObject(parent) {}

void FocusRing::install(QObject* application) {
    if (s_instance)
        return;
    s_instance = new FocusRing(application);
    application->installEventFilter(s_instance);
}

QWidget* FocusRing::target() {
    // A hidden ring counts as no target even while m_target is still set.
    if (!s_instance || !s_instance->m_ring || !s_instance->m_ring->isVisible())
        return nullptr;
    return s_instance->m_target;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus given by mouse or popup hides the ring instead of moving it.
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason)
            release();
        else if (widget != m_ring && widget->focusPolicy() != Qt::NoFocus)
            follow(widget);
    } else if (type == QEvent::FocusOut && watched == m_target) {
        // Losing focus hides the ring, and a later FocusIn draws it again.
        release();
    } else if (isGeometryChange(type) && m_target && m_watched.contains(watched)) {
        place();
    }
    return false;
}

void FocusRing::follow(QWidget* widget) {
    // Clears the previous chain of watched widgets before recording the new one.
    release();
    m_target = widget;
    // The ring moves with the control and with anything that carries it
    // (a scrolled strip, a moved dialog).
    for (QWidget* link = widget; link; link = link->parentWidget()) {
        m_watched.append(link);
        if (link->isWindow())
            break;
    }
    place();
}

void FocusRing::place() {
    QWidget* window = m_target ? m_target->window() : nullptr;
    // m_target becomes null once the control is deleted, so a deleted or hidden control hides the
    // ring.
    if (!window || !m_target->isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    // The ring must be a child of the control's own window to draw over it, so it is recreated
    // when the focus moves to another window.
    if (!m_ring || m_ring->parentWidget() != window) {
        delete m_ring;
        m_ring = new RingWidget(window);
    }
    // The rect grows by 3 on each side: a 100x30 control at (10,10) gets a ring at (7,7) sized
    // 106x36.
    const int outset = thickness + gap;
    const QPoint at = m_target->mapTo(window, QPoint(0, 0));
    m_ring->setGeometry(QRect(at, m_target->size()).adjusted(-outset, -outset, outset, outset));
    // Raised so that controls added later do not cover it.
    m_ring->raise();
    m_ring->show();
}

void FocusRing::release() {
    m_target = nullptr;
    m_watched.clear();
    if (m_ring)
        m_ring->hide();
}
