/*
 * Builds the credit form: a destination drop-down filled from keep-alive rows, a free-text amount
 * with a validation line beneath it, and an "Enviar" button. The chosen destination lives in
 * m_destinationMachineId and m_destinationIp, not in the combo box. setKeepAlives and
 * _chooseDestination update those two fields and emit destinationChanged, while _fillDestinations
 * only mirrors them into the combo. _send checks the whole amount text and then the destination,
 * and emits sendRequested; the form never sends anything itself.
 */
#include "ui/widgets/credit_sending/credit_send_form.h"

#include "core/utils/amount_input.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/scroll_safe_combo_box.h"
#include "ui/theme/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared caption style for the two field labels; the label is parented to the form, so Qt deletes
// it with the form.
QLabel* formCaption(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFont(Theme::bodyFont(14));
    Theme::setTextColour(label, Theme::captionText());
    return label;
}

} // namespace

CreditSendForm::CreditSendForm(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Enviar Créditos"), this);
    heading->setFont(Theme::bodyFont(16, QFont::Bold));
    column->addWidget(heading);

    // Captions above the fields, the amount's validation text below it.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);

    auto* destinationLabel = formCaption(QStringLiteral("Destino"), this);
    grid->addWidget(destinationLabel, 0, 0);
    m_destination = new ScrollSafeComboBox(this);
    m_destination->setObjectName(QStringLiteral("creditDestination"));
    m_destination->setAccessibleName(QStringLiteral("Destino"));
    m_destination->setFont(Theme::bodyFont(16));
    m_destination->setMinimumHeight(40);
    destinationLabel->setBuddy(m_destination);
    // QComboBox::activated fires only on a user choice, not on setCurrentIndex, so refilling the
    // list never re-picks the destination by itself.
    connect(m_destination, &QComboBox::activated, this, &CreditSendForm::_chooseDestination);
    grid->addWidget(m_destination, 1, 0);

    auto* amountLabel = formCaption(QStringLiteral("Monto"), this);
    grid->addWidget(amountLabel, 0, 1);
    auto* amountRow = new QHBoxLayout();
    amountRow->setSpacing(4);
    auto* prefix = new QLabel(QStringLiteral("$"), this);
    prefix->setFont(Theme::bodyFont(18, QFont::Bold));
    amountRow->addWidget(prefix);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("creditAmount"));
    m_amount->setAccessibleName(QStringLiteral("Monto"));
    m_amount->setPlaceholderText(QStringLiteral("Monto"));
    m_amount->setFont(Theme::bodyFont(16));
    m_amount->setMinimumHeight(40);
    // No filter on keystrokes: a character dropped silently would send
    // another amount ("12,5" as 125). The whole text is checked on "Enviar".
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountLabel->setBuddy(m_amount);
    // Return in the amount field sends just like the button does, through the same checks.
    connect(m_amount, &QLineEdit::returnPressed, this, &CreditSendForm::_send);
    amountRow->addWidget(m_amount, 1);
    grid->addLayout(amountRow, 1, 1);
    // Hidden until _send finds a problem; it sits in row 2 under the amount column only.
    m_amountError = new QLabel(this);
    m_amountError->setObjectName(QStringLiteral("creditAmountError"));
    m_amountError->setFont(Theme::bodyFont(13));
    Theme::setTextColour(m_amountError, Theme::error());
    m_amountError->hide();
    grid->addWidget(m_amountError, 2, 1);

    auto* send = new QPushButton(QStringLiteral("Enviar"), this);
    send->setObjectName(QStringLiteral("creditSend"));
    send->setIcon(Icons::send(Theme::onPrimary()));
    Theme::stylePrimaryButton(send, 16);
    connect(send, &QPushButton::clicked, this, &CreditSendForm::_send);
    grid->addWidget(send, 1, 2);

    // The drop-down twice as wide as the amount.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
}

// Takes the new rows and keeps the current destination only if some row still has its machine id.
// Otherwise the destination is cleared, and the first row becomes it when rows exist; an empty
// list leaves no destination. Example: with "M2" chosen, rows [M1, M3] move the choice to M1.
// destinationChanged is emitted every time, even when nothing changed.
void CreditSendForm::setKeepAlives(std::vector<KeepAliveRow> rows) {
    m_keepAlives = std::move(rows);
    bool listed = false;
    if (m_destinationMachineId) {
        for (const KeepAliveRow& row : m_keepAlives)
            listed = listed || row.machineId == *m_destinationMachineId;
    }
    if (!listed) {
        m_destinationMachineId.reset();
        m_destinationIp.reset();
        if (!m_keepAlives.empty()) {
            m_destinationMachineId = m_keepAlives.front().machineId;
            // A row without an address gives an empty ip, which _send later refuses with a warning
            // rather than sending.
            m_destinationIp = m_keepAlives.front().ip.value_or(QString());
        }
    }
    _fillDestinations();
    emit destinationChanged();
}

// Linear search, so with duplicate machine ids the first row wins. An unknown id and a row without
// an address both yield an empty string.
QString CreditSendForm::ipOf(const QString& machineId) const {
    for (const KeepAliveRow& row : m_keepAlives) {
        if (row.machineId == machineId)
            return row.ip.value_or(QString());
    }
    return {};
}

void CreditSendForm::clearAmount() {
    m_amount->clear();
}

// Rebuilds the combo from m_keepAlives. The blocker keeps clear() and setCurrentIndex from
// emitting index-change signals during the rebuild.
void CreditSendForm::_fillDestinations() {
    const QSignalBlocker blocker(m_destination);
    m_destination->clear();
    for (const KeepAliveRow& row : m_keepAlives) {
        const QString ip = row.ip.value_or(QString());
        // Each item shows "id (ip)", or just the id when there is no address, and stores the bare
        // machine id as item data for findData and _chooseDestination. Example: M1 at address X
        // shows "M1 (X)".
        m_destination->addItem(ip.isEmpty() ? row.machineId
                                            : row.machineId + QStringLiteral(" (") + ip +
                                                  QStringLiteral(")"),
                               row.machineId);
    }
    // findData gives -1 for an id that is not listed, and -1 is also used when no destination is
    // set, so the combo is left with no current item.
    m_destination->setCurrentIndex(
        m_destinationMachineId ? m_destination->findData(*m_destinationMachineId) : -1);
}

// A negative index carries no item and is ignored. The ip is looked up again from the rows rather
// than parsed from the item text.
void CreditSendForm::_chooseDestination(int index) {
    if (index < 0)
        return;
    const QString id = m_destination->itemData(index).toString();
    m_destinationMachineId = id;
    m_destinationIp = ipOf(id);
    emit destinationChanged();
}

// Checks run in order: the amount first, then the destination, so an invalid amount is reported
// even when no machine is chosen. The error label shows checked.problem and is visible exactly
// when no amount came back, so a valid amount hides it again.
void CreditSendForm::_send() {
    const AmountInput::Checked checked = AmountInput::check(m_amount->text());
    m_amountError->setText(checked.problem);
    m_amountError->setVisible(!checked.amount);
    if (!checked.amount)
        return;
    // Both the id and its address must be present and non-empty. A destination whose row had no ip
    // is refused here with a four-second warning.
    if (!m_destinationMachineId || m_destinationMachineId->isEmpty() || !m_destinationIp ||
        m_destinationIp->isEmpty()) {
        MessageBar::showMessage(this, QStringLiteral("Seleccione una máquina destino"),
                                Theme::warning(), 4000);
        return;
    }
    // The amount field is not cleared here. The panel clears it through clearAmount only after it
    // adds the send event, so a cancelled confirmation keeps the typed amount.
    emit sendRequested(*checked.amount, *m_destinationMachineId, *m_destinationIp);
}
