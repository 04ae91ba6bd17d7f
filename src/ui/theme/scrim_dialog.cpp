/*
 * A frameless dialog that covers its parent's window and paints a grabbed picture of that window,
 * dimmed, underneath. It centres a card into which callers add content through cardLayout(). The
 * picture and the geometry are taken each time the dialog goes from hidden to shown. A press
 * outside the card rejects the dialog only when it was built dismissible.
 */
#include "ui/theme/scrim_dialog.h"

#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ScrimDialog::ScrimDialog(QWidget* parent, bool dismissible)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_card(new QWidget(this))
    , m_cardLayout(new QVBoxLayout(m_card))
    , m_dismissible(dismissible) {
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    Theme::stylePanel(m_card, Theme::surface());
    m_cardLayout->setContentsMargins(24, 24, 24, 16);
    m_cardLayout->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card, 0, Qt::AlignCenter);
}

void ScrimDialog::setVisible(bool visible) {
    // Acts only when the dialog goes from hidden to shown, so a repeated setVisible(true) keeps
    // the picture already taken.
    if (visible && !isVisible()) {
        // Covers the window it belongs to, so a tap anywhere outside the card
        // lands here; what lies below shows dimmed.
        if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
            // Grabbed before the dialog appears, so the picture shows the window without the
            // scrim.
            m_backdrop = host->grab();
            setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
        }
    }
    QDialog::setVisible(visible);
}

void ScrimDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    // The shade goes over the picture. Without a parent there is no picture, and only the shade is
    // painted.
    painter.fillRect(rect(), Theme::shade(110));
}

void ScrimDialog::mousePressEvent(QMouseEvent* event) {
    // The card's geometry and the press position are both in this dialog's coordinates.
    if (m_dismissible && !m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}
