#include "ui/theme/message_bar.h"

#include "ui/theme/theme.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const hostProperty = "messageBarHost";
const char* const navigationProperty = "messageBarAvoids";
constexpr int floatingMargin = 16;

QWidget* hostFor(QWidget* widget) {
    for (QWidget* candidate = widget; candidate; candidate = candidate->parentWidget()) {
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
    for (MessageBar* shown : host->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly))
        shown->dismiss();

    auto* bar = new MessageBar(host, text, colour, style);
    bar->place();
    bar->show();
    bar->raise();
    QTimer::singleShot(durationMs, bar, &MessageBar::dismiss);
    return bar;
}

void MessageBar::markHost(QWidget* host) {
    host->setProperty(hostProperty, true);
}

void MessageBar::markNavigation(QWidget* control) {
    control->setProperty(navigationProperty, true);
}

bool MessageBar::dismissShown(QWidget* anyWidgetInWindow) {
    if (!anyWidgetInWindow)
        return false;
    bool dismissed = false;
    for (MessageBar* shown :
         hostFor(anyWidgetInWindow)
             ->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) {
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
    setObjectName(QStringLiteral("messageBar"));
    Theme::stylePanel(this, colour, style == Style::Floating ? 8 : 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setFont(Theme::bodyFont(16));
    m_label->setWordWrap(true);
    Theme::styleLabelColour(m_label, Theme::onPrimary());
    layout->addWidget(m_label);
    host->installEventFilter(this);
}

QString MessageBar::text() const {
    return m_label->text();
}

void MessageBar::place() {
    QWidget* host = parentWidget();
    const int margin = m_style == Style::Floating ? floatingMargin : 0;
    const int width = qMax(0, host->width() - 2 * margin);
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    int bottom = host->height() - margin;
    // Above every way back it would cover, so it can always be taken.
    for (QWidget* control : host->findChildren<QWidget*>()) {
        if (!control->property(navigationProperty).toBool() || !control->isVisibleTo(host))
            continue;
        const QRect place(control->mapTo(host, QPoint(0, 0)), control->size());
        if (place.intersects(QRect(margin, bottom - height, width, height)))
            bottom = qMin(bottom, place.top() - qMax(margin, 8));
    }
    setGeometry(margin, bottom - height, width, height);
}

void MessageBar::dismiss() {
    hide();
    deleteLater();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void MessageBar::mousePressEvent(QMouseEvent*) {
    dismiss();
}
