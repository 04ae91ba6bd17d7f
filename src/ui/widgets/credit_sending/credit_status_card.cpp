/*
 * Renders one CreditState as a coloured card. While sending or queued it shows a spinner;
 * otherwise it shows an icon. Either way it adds a title, an optional message and an optional
 * credit id. showState picks the colour, icon and texts for each state, and _show applies them and
 * makes the card visible. Any other state hides the whole card.
 */
#include "ui/widgets/credit_sending/credit_status_card.h"

#include "ui/theme/busy_indicator.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CreditStatusCard::CreditStatusCard(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("creditStatusCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // The spinner and the icon share one slot, and _show makes exactly one of them visible.
    m_busy = new BusyIndicator(28, Theme::info(), this);
    row->addWidget(m_busy, 0, Qt::AlignTop);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("creditStatusTitle"));
    m_title->setFont(Theme::bodyFont(17, QFont::Bold));
    texts->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("creditStatusMessage"));
    m_message->setFont(Theme::bodyFont(14));
    m_message->setWordWrap(true);
    texts->addWidget(m_message);
    m_id = new QLabel(this);
    m_id->setObjectName(QStringLiteral("creditStatusId"));
    m_id->setFont(Theme::bodyFont(14));
    texts->addWidget(m_id);
    row->addLayout(texts, 1);
}

void CreditStatusCard::showState(const CreditState& state) {
    if (std::holds_alternative<SendingCredits>(state)) {
        // Sending and queued both use the info colour and the spinner; the queued state also shows
        // its own message.
        _show(Theme::info(), true, {}, QStringLiteral("Enviando créditos..."), {}, {});
    } else if (const auto* queued = std::get_if<CreditsQueued>(&state)) {
        _show(Theme::info(), true, {}, QStringLiteral("En cola"), queued->message, {});
    } else if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        // The id line appears only when the sent state carries a credit id; for example, 42 gives
        // "ID: 42".
        const QString id =
            sent->creditId ? QStringLiteral("ID: ") + QString::number(*sent->creditId) : QString();
        // Without an acknowledgement the credit is shown as sent but unconfirmed, in warning
        // colours, not as a success.
        if (sent->ackReceived)
            _show(Theme::success(), false, Icons::checkCircle(Theme::success()),
                  QStringLiteral("Crédito Confirmado"), sent->message, id);
        else
            _show(Theme::warning(), false, Icons::pending(Theme::warning()),
                  QStringLiteral("Crédito Enviado"), sent->message, id);
    } else if (const auto* error = std::get_if<CreditsError>(&state)) {
        // An in-doubt error gets warning colours and a title saying it may have arrived, so it
        // does not read as a plain failure.
        if (error->inDoubt)
            _show(Theme::warning(), false, Icons::warning(Theme::warning()),
                  QStringLiteral("Puede haber llegado"), error->message, {});
        else
            _show(Theme::error(), false, Icons::errorCircle(Theme::error()),
                  QStringLiteral("Error al Enviar"), error->message, {});
    } else {
        // Any other state, such as a loaded list, hides the card.
        hide();
    }
}

void CreditStatusCard::_show(const QColor& colour, bool busy, const QIcon& icon,
                             const QString& title, const QString& message, const QString& id) {
    // The colour itself outlines a faint wash of it.
    QColor wash = colour;
    // Alpha 0.1 makes the fill a light tint of the same colour that outlines the card.
    wash.setAlphaF(0.1);
    Theme::styleCard(this, wash, colour);
    m_busy->setVisible(busy);
    m_icon->setVisible(!busy);
    // Only a card that is not busy shows an icon, so the pixmap is set only then; the busy calls
    // pass an empty icon.
    if (!busy)
        m_icon->setPixmap(icon.pixmap(28, 28));
    m_title->setText(title);
    // darker(120) makes the title a little darker than the outline, so it stands out on the tint.
    Theme::setTextColour(m_title, colour.darker(120));
    m_message->setText(message);
    // An empty message or id hides its label, so no blank row takes up space.
    m_message->setVisible(!message.isEmpty());
    m_id->setText(id);
    m_id->setVisible(!id.isEmpty());
    show();
}
