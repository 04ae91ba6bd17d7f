/*
 * Shows a message band along the bottom of a host: the nearest ancestor marked with markHost, or
 * the window. A host holds one bar at a time, so showing a new one dismisses the others. When the
 * host has a layout, the bar enlarges that layout's bottom margin to make room, and it sits over
 * the host's bottom edge otherwise. The bar refits itself whenever the host is resized. A timer, a
 * click, or dismissShown ends it, and dismiss gives the margin back before the bar deletes itself.
 */
#include "ui/theme/message_bar.h"

#include "ui/theme/alert_role.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const hostProperty = "messageBarHost";
constexpr int floatingMargin = 16;

QWidget* hostFor(QWidget* widget) {
    for (QWidget* candidate = widget; candidate; candidate = candidate->parentWidget()) {
        // The walk stops at the first marked widget, or else at the widget's window.
        if (candidate->property(hostProperty).toBool() || candidate->isWindow())
            return candidate;
    }
    return widget;
}

} // namespace

QPointer<MessageBar> MessageBar::showMessage(QWidget* anyWidgetInWindow, const QString& text,
                                             const QColor& colour, int durationMs, Style style) {
    if (!anyWidgetInWindow)
        return nullptr;
    QWidget* host = hostFor(anyWidgetInWindow);
    // Bars already dismissed but not yet deleted are found here too; dismissing them again changes
    // nothing, since their reservation is already zero.
    for (MessageBar* shown : host->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly))
        shown->dismiss();

    auto* bar = new MessageBar(host, text, colour, style);
    // Placed before it is shown, so its first frame is already at its final position.
    bar->place();
    bar->show();
    bar->raise();
    AlertRole::announce(bar);
    // The bar is the timer's context, so a bar deleted sooner is never dismissed twice by it.
    QTimer::singleShot(durationMs, bar, &MessageBar::dismiss);
    return bar;
}

void MessageBar::markHost(QWidget* host) {
    host->setProperty(hostProperty, true);
}

bool MessageBar::dismissShown(QWidget* anyWidgetInWindow) {
    if (!anyWidgetInWindow)
        return false;
    bool dismissed = false;
    for (MessageBar* shown :
         hostFor(anyWidgetInWindow)
             ->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Reports true only when at least one bar was still visible.
        dismissed = dismissed || shown->isVisible();
        shown->dismiss();
    }
    return dismissed;
}

MessageBar::MessageBar(QWidget* host, const QString& text, const QColor& colour, Style style)
    : QFrame(host)
    , m_label(new QLabel(text, this))
    , m_colour(colour)
    , m_style(style) {
    AlertRole::mark(this);
    setObjectName(QStringLiteral("messageBar"));
    setAccessibleName(text);
    Theme::stylePanel(this, colour, style == Style::Floating ? 8 : 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setFont(Theme::bodyFont(16));
    m_label->setWordWrap(true);
    Theme::styleLabelColour(m_label, Theme::onPrimary());
    layout->addWidget(m_label);
    // The host's resizes reach eventFilter, which places the bar again.
    host->installEventFilter(this);
}

QString MessageBar::text() const {
    return m_label->text();
}

void MessageBar::place() {
    QWidget* host = parentWidget();
    const QLayout* hostLayout = host->layout();
    const QMargins content =
        hostLayout ? hostLayout->contentsMargins() - QMargins(0, 0, 0, m_reserved) : QMargins();
    // Floating: in line with the host's content, or inset when that has no margins.
    int left = 0;
    int right = 0;
    if (m_style == Style::Floating) {
        left = content.left() > 0 ? content.left() : floatingMargin;
        right = content.right() > 0 ? content.right() : floatingMargin;
    }
    const int width = qMax(0, host->width() - left - right);
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    int bottom = host->height();
    if (hostLayout) {
        // The host's content gives way by the bar's height plus bandGap.
        reserve(height + bandGap);
        if (m_style == Style::Floating)
            bottom -= content.bottom();
    } else if (m_style == Style::Floating) {
        // Nothing laid out to give way: it floats over the bottom edge.
        bottom -= floatingMargin;
    }
    // The bar's bottom edge sits at the computed bottom.
    setGeometry(left, bottom - height, width, height);
}

void MessageBar::reserve(int height) {
    QLayout* hostLayout = parentWidget()->layout();
    // An unchanged height returns early, so repeated resizes do not re-run the host's layout.
    if (!hostLayout || height == m_reserved)
        return;
    // Only the difference is added, so margins the host sets itself are kept: going from 60
    // reserved to 80 adds 20.
    hostLayout->setContentsMargins(hostLayout->contentsMargins() +
                                   QMargins(0, 0, 0, height - m_reserved));
    m_reserved = height;
    // At once, so nothing is drawn under the band meanwhile.
    hostLayout->activate();
}

void MessageBar::dismiss() {
    // The host's margin is restored first, while the bar is still its child.
    reserve(0);
    parentWidget()->removeEventFilter(this);
    hide();
    // Deferred deletion, because dismiss may run inside the bar's own mouse event or timer.
    deleteLater();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Host events are never consumed.
    return QFrame::eventFilter(watched, event);
}

void MessageBar::mousePressEvent(QMouseEvent*) {
    // A click anywhere on the bar dismisses it.
    dismiss();
}
