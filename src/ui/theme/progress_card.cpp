/*
 * Shows a modal frameless card with a spinner and a line of text that only finish() can close.
 * finish() sets m_finishing just before calling close(), and both reject() and closeEvent() let
 * the card go only when that flag is set. allowCancel adds the cancel button once and stores the
 * callback. _cancel runs that callback at most once, guarded by m_cancelled, and keeps the card
 * open until the work calls finish(). The card frees itself on close, so callers keep the returned
 * QPointer, which becomes null afterwards.
 */
#include "ui/theme/progress_card.h"

#include "ui/theme/busy_indicator.h"
#include "ui/theme/theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

QPointer<ProgressCard> ProgressCard::begin(QWidget* parent, const QString& text) {
    auto* card = new ProgressCard(parent, text);
    card->adjustSize();
    if (parent) {
        const QWidget* window = parent->window();
        // Centres the card on the parent's window. For example, a window centred at (640,400) and
        // a 200x80 card, whose rect centre is (99,39), put the card at (541,361).
        card->move(window->geometry().center() - card->rect().center());
    }
    // open() returns at once, so the caller goes on with the work while the card shows.
    card->open();
    return card;
}

ProgressCard::ProgressCard(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_label(new QLabel(text, this)) {
    setObjectName(QStringLiteral("progressCard"));
    // Announced by what it waits for.
    setAccessibleName(text);
    setModal(true);
    // Freed on close, which only finish() lets through.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new BusyIndicator(36, Theme::primary(), this));
    m_label->setObjectName(QStringLiteral("progressCardText"));
    m_label->setFont(Theme::bodyFont(20));
    layout->addWidget(m_label);
}

QString ProgressCard::text() const {
    return m_label->text();
}

void ProgressCard::setText(const QString& text) {
    m_label->setText(text);
}

void ProgressCard::finish() {
    m_finishing = true;
    close();
}

void ProgressCard::allowCancel(std::function<void()> onCancel) {
    m_onCancel = std::move(onCancel);
    // The button is built only on the first call. Later calls just replace the callback and move
    // focus back to the button.
    if (!m_cancelButton) {
        m_cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancelButton->setObjectName(QStringLiteral("progressCardCancel"));
        m_cancelButton->setAutoDefault(false);
        Theme::styleTextButton(m_cancelButton, 18);
        connect(m_cancelButton, &QPushButton::clicked, this, &ProgressCard::_cancel);
        layout()->addWidget(m_cancelButton);
        m_cancelButton->show();
        // Grows the card so it fits the added button.
        adjustSize();
    }
    m_cancelButton->setFocus(Qt::OtherFocusReason);
}

void ProgressCard::_cancel() {
    // Without a callback (allowCancel never called), Escape and the close control do nothing at
    // all.
    if (m_cancelled || !m_onCancel)
        return;
    m_cancelled = true;
    m_cancelButton->setEnabled(false);
    setText(QStringLiteral("Cancelando..."));
    m_onCancel();
}

// Escape and the window's close control do nothing but cancel what can be:
// only finish() closes.
void ProgressCard::reject() {
    // m_finishing is set only by finish(), so an Escape before that goes to cancellation.
    if (m_finishing)
        QDialog::reject();
    else
        _cancel();
}

void ProgressCard::closeEvent(QCloseEvent* event) {
    if (m_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Square corners: a rounded frameless window shows black corners on
// desktops without a compositor.
void ProgressCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
    painter.setPen(QPen(Theme::primary(), 2));
    // Inset by one pixel, so the 2-pixel border stays inside the widget's rect.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
