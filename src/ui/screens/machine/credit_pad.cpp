/*
 * Builds the machine screen's credit controls: the open-credit bar on top, a flow of amount
 * buttons drawn from the credit table in force, and one send button. A click or Enter on an amount
 * goes through _select to redraw, and the send button runs _sendCredit. That checks the amount,
 * the address and the machine id read from the keep-alive, then adds SendCredits to the shared
 * credit bloc, asking through _sendReplacing first when the machine has a failed credit. Every
 * bloc state change reaches _onCreditState, which shows the outcome, keeps or clears the choice,
 * rereads the open credits and puts the focus back. While the bloc is sending or has queued the
 * credits, the amounts and the send button are disabled and the send icon spins.
 */
#include "ui/screens/machine/credit_pad.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/credit_sending_service.h"
#include "core/utils/connection_status_helper.h"
#include "ui/screens/machine/open_credit_bar.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/flow_layout.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Side of the send button's icon in pixels, used both for the spinner frames and for the button's
// icon size, so the two icons take the same room.
constexpr int sendIconSize = 22;
// Outcome messages stay six seconds; the pad's own checks below stay three.
constexpr int resultMessageMs = 6000;
constexpr int padMessageMs = 3000;

} // namespace

CreditPad::CreditPad(std::shared_ptr<CreditBloc> bloc, QString ip, QWidget* focusScope,
                     QWidget* parent)
    : QWidget(parent)
    , m_creditBloc(std::move(bloc))
    , m_ip(std::move(ip))
    , m_focusScope(focusScope) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_openCredits = new OpenCreditBar(m_creditBloc, this);
    column->addWidget(m_openCredits);
    m_amounts = new QWidget(this);
    m_amounts->setObjectName(QStringLiteral("amountButtons"));
    new FlowLayout(m_amounts, 10, 10);
    column->addWidget(m_amounts);
    buildSendButton();
    column->addWidget(m_sendButton, 0, Qt::AlignLeft);

    // At 16 ms a tick and 6 degrees a step, the spinner turns once every 60 ticks, about 0.96 s.
    m_sendSpinner.setInterval(16);
    connect(&m_sendSpinner, &QTimer::timeout, this, [this] {
        // The modulo keeps the angle within 0 to 354.
        m_spinAngle = (m_spinAngle + 6) % 360;
        m_sendButton->setIcon(BusyIndicator::frame(sendIconSize, Theme::onPrimary(), m_spinAngle));
    });
    // Every state the bloc takes goes through _onCreditState, including the ones it does not react
    // to.
    connect(m_creditBloc.get(), &BlocBase::stateChanged, this, &CreditPad::_onCreditState);
    // Fills the bar once at start; it is read again only after a send ends.
    refreshOpenCredits();
}

// With no address, or when the look-up throws, machineId stays empty and the bar's refresh clears
// both rows and hides itself.
void CreditPad::refreshOpenCredits() {
    std::optional<QString> machineId;
    try {
        if (!m_ip.isEmpty())
            machineId = ConnectionStatusHelper::getMachineIdFromIp(m_ip);
    } catch (const std::exception&) {
        // Unknown board: nothing to show until its keep-alive is read.
    }
    m_openCredits->refresh(machineId);
}

void CreditPad::buildSendButton() {
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName(QStringLiteral("sendCreditButton"));
    Theme::stylePrimaryButton(m_sendButton, 24);
    m_sendButton->setIconSize(QSize(sendIconSize, sendIconSize));
    // Enter sends, as Space does.
    m_sendButton->setAutoDefault(true);
    // A click without a chosen amount does nothing; redraw hides the button in that case anyway.
    connect(m_sendButton, &QPushButton::clicked, this, [this] {
        if (m_selectedOption)
            _sendCredit(*m_selectedOption);
    });
}

std::vector<QWidget*> CreditPad::tabChain() const {
    // What the machine still owes comes first: it is what to settle first.
    std::vector<QWidget*> chain = m_openCredits->tabChain();
    chain.insert(chain.end(), m_amountButtons.begin(), m_amountButtons.end());
    chain.push_back(m_sendButton);
    return chain;
}

// Clamping stops the arrows at the ends instead of wrapping: with three buttons, index -1 focuses
// the first and index 3 the last. The index is kept so _onCreditState can return the focus here
// later.
void CreditPad::focusAmount(int index) {
    if (m_amountButtons.empty())
        return;
    m_focusedAmount = std::clamp(index, 0, int(m_amountButtons.size()) - 1);
    m_amountButtons[std::size_t(m_focusedAmount)]->setFocus(Qt::OtherFocusReason);
}

// Installed on each amount button by _rebuildAmounts; key presses on anything else, and every
// other event, go to the base filter untouched.
bool CreditPad::eventFilter(QObject* watched, QEvent* event) {
    const auto button = std::find(m_amountButtons.begin(), m_amountButtons.end(), watched);
    if (button == m_amountButtons.end() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The position in m_amountButtons is also the position of its option in m_drawnOptions.
    const int index = int(button - m_amountButtons.begin());
    switch (static_cast<QKeyEvent*>(event)->key()) {
    // Returning true swallows the arrow, so only this filter moves the focus between amounts.
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusAmount(index - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusAmount(index + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Chosen, and the send button is next: a second Enter sends.
        (*button)->click();
        if (m_sendButton->isVisible() && m_sendButton->isEnabled())
            m_sendButton->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// A queued send counts as running, so the controls stay locked until the bloc reports an outcome.
bool CreditPad::_isSending() const {
    return m_creditBloc->stateAs<SendingCredits>() != nullptr ||
           m_creditBloc->stateAs<CreditsQueued>() != nullptr;
}

void CreditPad::redraw() {
    // The table in force is read on every redraw.
    const std::vector<CreditOption>& options = currentCreditOptions();
    // Buttons are made anew only when the table differs from the one drawn, so a redraw with the
    // same table keeps the buttons and the focus on them.
    if (options != m_drawnOptions)
        _rebuildAmounts(options);

    const bool sending = _isSending();
    for (std::size_t i = 0; i < m_amountButtons.size(); ++i) {
        // Valid because _rebuildAmounts leaves m_drawnOptions and m_amountButtons the same length.
        const bool chosen = m_selectedOption == m_drawnOptions[i];
        Theme::styleAmountButton(m_amountButtons[i], chosen);
        // Said by its state as well as by its colour.
        m_amountButtons[i]->setChecked(chosen);
        m_amountButtons[i]->setEnabled(!sending);
    }

    // Without a choice the button is hidden and keeps its last text.
    m_sendButton->setVisible(m_selectedOption.has_value());
    if (m_selectedOption) {
        const QString text =
            QStringLiteral("Enviar Créditos ") + Money::fromUnits(m_selectedOption->label).text();
        m_sendButton->setText(text);
        m_sendButton->setAccessibleName(text);
    }
    m_sendButton->setEnabled(!sending);
    // The first spinner frame is drawn at once so the icon changes before the first tick; the
    // timer starts only once per send, and every redraw outside a send stops it and puts the send
    // icon back.
    if (sending && !m_sendSpinner.isActive()) {
        m_sendButton->setIcon(BusyIndicator::frame(sendIconSize, Theme::onPrimary(), m_spinAngle));
        m_sendSpinner.start();
    } else if (!sending) {
        m_sendSpinner.stop();
        m_sendButton->setIcon(Icons::send(Theme::onPrimary()));
    }
}

void CreditPad::_rebuildAmounts(const std::vector<CreditOption>& options) {
    // Old buttons are hidden at once but deleted through the event loop, since the one whose click
    // or key led here may still be on the stack.
    for (QPushButton* button : m_amountButtons) {
        button->hide();
        button->deleteLater();
    }
    m_amountButtons.clear();
    m_drawnOptions = options;
    for (const CreditOption& option : m_drawnOptions) {
        const QString label = Money::fromUnits(option.label).text();
        auto* button = new QPushButton(label, m_amounts);
        button->setObjectName(QStringLiteral("amountButton"));
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // The option is captured by value, so each button keeps its own copy after m_drawnOptions
        // is replaced.
        connect(button, &QPushButton::clicked, this, [this, option] { _select(option); });
        button->installEventFilter(this);
        m_amounts->layout()->addWidget(button);
        m_amountButtons.push_back(button);
    }
    // The screen listens for this to redo the tab order around the new buttons.
    emit amountsRebuilt();
}

void CreditPad::_select(const CreditOption& option) {
    // While a send runs the choice cannot change, so the outcome applies to the amount that was
    // sent.
    if (_isSending())
        return;
    m_selectedOption = option;
    redraw();
}

void CreditPad::_onCreditState() {
    const CreditState& state = m_creditBloc->state();
    // A delivered credit clears the choice; it shows in the success colour when the machine
    // acknowledged it, else as a warning.
    if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        m_selectedOption.reset();
        _showMessage(sent->message, sent->ackReceived ? Theme::success() : Theme::warning(),
                     resultMessageMs);
    } else if (const auto* failed = std::get_if<CreditsError>(&state)) {
        // Only a credit that surely did not arrive keeps its amount armed for
        // another press; one that may have arrived must not be one press
        // from a second credit.
        if (failed->inDoubt)
            m_selectedOption.reset();
        _showMessage(failed->message, failed->inDoubt ? Theme::warning() : Theme::error(),
                     resultMessageMs);
    }
    // Queued and voided states are checked on their own; a queued send is not a result, so it
    // neither rereads the open credits nor emits creditEnded.
    if (const auto* queued = std::get_if<CreditsQueued>(&state))
        _showMessage(queued->message, Theme::info(), resultMessageMs);
    if (const auto* voided = std::get_if<CreditVoided>(&state))
        _showMessage(voided->message, Theme::success(), resultMessageMs);
    const bool result = std::holds_alternative<CreditsSent>(state) ||
                        std::holds_alternative<CreditsError>(state) ||
                        std::holds_alternative<CreditVoided>(state);
    if (result) {
        refreshOpenCredits();
        emit creditEnded();
    }
    // Read before redraw, which may hide the send button or rebuild the amounts and so move the
    // focus away.
    const bool focusHere = m_focusScope->isAncestorOf(QApplication::focusWidget());
    redraw();
    // The send took the focus away from the disabled button: it comes back
    // to the send button for another try, else to the amount just used.
    if (result && (focusHere || !QApplication::focusWidget())) {
        // The send button is still visible only when a sure failure kept the choice; otherwise the
        // focus goes to the amount focused last, clamped to the buttons now drawn.
        if (m_sendButton->isVisible())
            m_sendButton->setFocus(Qt::OtherFocusReason);
        else
            focusAmount(m_focusedAmount);
    }
}

// Checks run in order and each one stops the send with its own message: amount, address,
// keep-alive look-up, machine id, then any failed credit of the machine.
void CreditPad::_sendCredit(const CreditOption& option) {
    // Controls are disabled while a send runs; a click already queued is dropped here.
    if (_isSending())
        return;
    try {
        // Both values must be at least 1: an option with a real value of 0 is refused before the
        // address is even looked at.
        if (option.machineValue < 1 || option.realValue < 1) {
            _showMessage(QStringLiteral("El monto debe ser mayor a 0"), Theme::error(),
                         padMessageMs);
            return;
        }
        if (m_ip.isEmpty()) {
            _showMessage(QStringLiteral("IP de máquina no configurada"), Theme::error(),
                         padMessageMs);
            return;
        }
        std::optional<QString> machineId;
        try {
            // The look-up's own failure gets its own message; anything thrown later falls to the
            // outer catch.
            machineId = ConnectionStatusHelper::getMachineIdFromIp(m_ip);
        } catch (const std::exception& error) {
            _showMessage(QStringLiteral("Error al obtener información de keepalive: ") +
                             ErrorInfo::screenTextOf(error),
                         Theme::error(), MessageBar::standardDurationMs);
            return;
        }
        if (!machineId || machineId->isEmpty()) {
            _showMessage(QStringLiteral("No se encontró información de keepalive para esta "
                                        "máquina. Asegúrese de que la máquina esté enviando "
                                        "keepalives."),
                         Theme::error(), 4000);
            return;
        }
        // A failed credit on record turns the send into a confirmation, run as a coroutine; the
        // send itself happens only once the cashier agrees.
        if (const std::optional<Credit> failed =
                CreditSendingService::latestFailedCredit(*machineId)) {
            Async::fireAndForget(_sendReplacing(option, *machineId, *failed));
            return;
        }
        // No failed credit: the send goes out at once, replacing nothing.
        _addSend(option, *machineId, std::nullopt);
    } catch (const std::exception& error) {
        _showMessage(QStringLiteral("Error inesperado al enviar créditos: ") +
                         ErrorInfo::screenTextOf(error),
                     Theme::error(), MessageBar::standardDurationMs);
    }
}

void CreditPad::_addSend(const CreditOption& option, const QString& machineId,
                         std::optional<qint64> replacesFailedId) {
    // The machine value goes to the bloc as a double and the real value as Money; replacesFailedId
    // carries the failed credit's id when the send voids it.
    m_creditBloc->add(SendCredits{machineId, static_cast<double>(option.machineValue),
                                  Money::fromUnits(option.realValue), m_ip, replacesFailedId});
}

// Parameters are taken by value because the coroutine outlives its caller's frame; references
// would dangle after the dialog's first suspension.
QCoro::Task<void> CreditPad::_sendReplacing(CreditOption option, QString machineId, Credit failed) {
    const QPointer<CreditPad> self(this);
    const std::optional<bool> answer = co_await ConfirmDialog::ask(
        this, QStringLiteral("Crédito fallido pendiente"),
        QStringLiteral("La máquina tiene un crédito fallido de %1 (#%2 del %3). Para no "
                       "acreditar dos veces, se anula y se envía %4 en su lugar. ¿Continuar?")
            .arg(failed.amount.text())
            .arg(failed.id.value_or(0))
            .arg(failed.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")))
            .arg(Money::fromUnits(option.label).text()),
        QStringLiteral("Cancelar"), QStringLiteral("Anular y enviar"), Theme::warning(),
        ConfirmDialog::DefaultButton::no);
    // Stops if the pad was destroyed while the dialog was open, if the answer was no or the dialog
    // closed without one, or if another send started meanwhile.
    if (!self || !answer.value_or(false) || _isSending())
        co_return;
    _addSend(option, machineId, failed.id);
}

void CreditPad::_showMessage(const QString& text, const QColor& colour, int durationMs) {
    // Floating messages over this pad, used for both outcomes and checks.
    MessageBar::showMessage(this, text, colour, durationMs, MessageBar::Style::Floating);
}
