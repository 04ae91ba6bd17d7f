/*
 * Assembles the credit panel from a send form, a status card and a lists area, and wires all three
 * to one CreditBloc. User actions become bloc events, some only after an awaited confirmation
 * dialog. Those dialogs and the keep-alive load run as coroutines guarded by QPointer, because the
 * panel may be destroyed while they wait. Each bloc state change goes through _onStateChanged,
 * which may show a message or request a list again, and then through _redraw, which hands the same
 * state to the card and the lists.
 */
#include "ui/widgets/credit_sending_widget.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/models/credit_option.h"
#include "core/models/money.h"
#include "core/models/system_info.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "core/services/app_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"
#include "ui/theme/admin_gate.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_sending/credit_lists_area.h"
#include "ui/widgets/credit_sending/credit_send_form.h"
#include "ui/widgets/credit_sending/credit_status_card.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How long success and sent messages stay on screen, in milliseconds; error messages use
// MessageBar's own default duration.
constexpr int sentMessageMs = 3000;

// Maps a list button to the bloc event that loads it. "unfinished" falls out of the switch to the
// final return, which also covers any value outside the enum.
CreditEvent listEvent(CreditListsArea::Which which) {
    switch (which) {
    case CreditListsArea::Which::pending:
        return GetPendingCredits{};
    case CreditListsArea::Which::failed:
        return GetFailedCredits{};
    case CreditListsArea::Which::unconfirmed:
        return GetUnconfirmedCredits{};
    case CreditListsArea::Which::unfinished:
        break;
    }
    return GetUnfinishedOrders{};
}

} // namespace

CreditSendingWidget::CreditSendingWidget(QWidget* parent)
    : QFrame(parent)
    , m_bloc(ServiceRegistry::make<CreditBloc>()) {
    setObjectName(QStringLiteral("creditSendingWidget"));
    setAccessibleName(QStringLiteral("Envío de Créditos"));
    Theme::styleCard(this, Theme::surface(), Theme::cardOutline());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("creditPanelTitle"));
    m_title->setFont(Theme::bodyFont(20, QFont::Bold));
    column->addWidget(m_title);
    m_form = new CreditSendForm(this);
    // Any destination change, including one made by setKeepAlives, redraws the title.
    connect(m_form, &CreditSendForm::destinationChanged, this, &CreditSendingWidget::_updateTitle);
    connect(m_form, &CreditSendForm::sendRequested, this,
            [this](Money amount, const QString& machineId, const QString& ip) {
                // The coroutine is started but not awaited, so the slot returns at once even while
                // a confirmation dialog is still open.
                Async::fireAndForget(_sendAmount(amount, machineId, ip));
            });
    column->addWidget(m_form);
    m_statusCard = new CreditStatusCard(this);
    column->addWidget(m_statusCard);
    m_lists = new CreditListsArea(this);
    connect(m_lists, &CreditListsArea::listRequested, this, [this](CreditListsArea::Which which) {
        // Stored before the event is added, so a later void reloads this same list.
        m_lastList = listEvent(which);
        m_bloc->add(m_lastList);
    });
    connect(m_lists, &CreditListsArea::retryRequested, this, &CreditSendingWidget::_retryCredit);
    connect(m_lists, &CreditListsArea::voidRequested, this,
            [this](const Credit& credit) { Async::fireAndForget(_voidCredit(credit)); });
    connect(m_lists, &CreditListsArea::sendRestRequested, this,
            [this](const CreditOrderProgress& order) {
                // As with a retry, the list goes away before the event is added.
                m_lists->hideList();
                m_bloc->add(SendOrderRest{order.order.id});
            });
    connect(m_lists, &CreditListsArea::voidRestRequested, this,
            [this](const CreditOrderProgress& order) { Async::fireAndForget(_voidRest(order)); });
    connect(m_lists, &CreditListsArea::settleRequested, this,
            [this](const Credit& credit, bool delivered) {
                Async::fireAndForget(_settleCredit(credit, delivered));
            });
    column->addWidget(m_lists);
    _updateTitle();

    // Connected before the stats request is added, so the state that request produces reaches
    // _onStateChanged.
    connect(m_bloc.get(), &BlocBase::stateChanged, this, &CreditSendingWidget::_onStateChanged);
    m_bloc->add(GetCreditSendingStats{});
    _redraw();
    // Started last, after m_form and m_lists exist, because its result calls setKeepAlives, which
    // fills both.
    Async::fireAndForget(_loadKeepAlives());
}

std::optional<QString> CreditSendingWidget::destinationMachineId() const {
    return m_form->destinationMachineId();
}

std::optional<QString> CreditSendingWidget::destinationIp() const {
    return m_form->destinationIp();
}

QCoro::Task<void> CreditSendingWidget::_loadKeepAlives() {
    // A QPointer instead of this: after the co_await the widget may be gone, and self then reads
    // null.
    QPointer<CreditSendingWidget> self(this);
    try {
        SystemInfo info = co_await AppService::getSystemInfoAsync();
        if (!self)
            co_return;
        setKeepAlives(std::move(info.keepAlives));
    } catch (...) {
        // The drop-down stays as it was; the screen's reload tries again.
    }
}

void CreditSendingWidget::setKeepAlives(std::vector<KeepAliveRow> rows) {
    // The lists name each board by the machine configured at its address.
    std::vector<Json> addresses;
    // Each row becomes a JSON object with machineId and ip, where ip is null for a row without an
    // address, for MachineAlias::boardLabel to match.
    for (const KeepAliveRow& row : rows)
        addresses.push_back(Json{{"machineId", toStd(row.machineId)},
                                 {"ip", row.ip ? Json(toStd(*row.ip)) : Json(nullptr)}});
    std::vector<Machine> machines;
    try {
        machines = SettingsHandler::getMachines();
    } catch (const std::exception&) {
        // Unreadable settings: boards are named by their address alone.
    }
    // The addresses are built from rows before rows are moved into the form below, and the namer
    // owns both vectors, so it keeps working afterwards.
    m_lists->setMachineNamer([addresses = std::move(addresses),
                              machines = std::move(machines)](const QString& machineId) {
        return MachineAlias::boardLabel(machineId, addresses, machines);
    });
    m_form->setKeepAlives(std::move(rows));
}

// The title is "Envío de Créditos", plus " - " and the id when a destination exists, for example
// "Envío de Créditos - M1".
void CreditSendingWidget::_updateTitle() {
    QString title = QStringLiteral("Envío de Créditos");
    if (const std::optional<QString> machineId = m_form->destinationMachineId())
        title += QStringLiteral(" - ") + *machineId;
    m_title->setText(title);
}

// Above largestCreditButton() a confirmation is awaited; at or below it the credit goes straight
// out. Example: with a largest button of 100, an amount of 150 asks first and 100 does not.
QCoro::Task<void> CreditSendingWidget::_sendAmount(Money amount, QString machineId, QString ip) {
    const QPointer<CreditSendingWidget> self(this);
    // More than any button of the table in force is likely a slip of the
    // finger; Enter alone answers "Cancelar".
    const Money largest = largestCreditButton();
    if (amount > largest) {
        const QString question =
            QStringLiteral("¿Enviar %1 a la máquina %2 (%3)? Es más que el mayor botón de "
                           "créditos (%4).")
                .arg(amount.text(), machineId, ip, largest.text());
        const std::optional<bool> answer = co_await ConfirmDialog::ask(
            this, QStringLiteral("Confirmar monto"), question, QStringLiteral("Cancelar"),
            QStringLiteral("Enviar"), Theme::warning(), ConfirmDialog::DefaultButton::no);
        // Stops if the panel died during the dialog or the answer was not an explicit yes. A
        // dismissed dialog gives nullopt, which counts as no.
        if (!self || !answer.value_or(false))
            co_return;
    }
    // The board counts what the cashier typed, unit for unit.
    m_bloc->add(SendCredits{machineId, amount.toReal(), amount, ip, std::nullopt});
    // Cleared only after the event is added, so a cancelled confirmation keeps what was typed.
    m_form->clearAmount();
}

void CreditSendingWidget::_retryCredit(const Credit& credit) {
    // The credit's own board when its keep-alive row tells where it is: a
    // board other than the one the credit was meant for must not get it.
    // Without it the retry is refused: never the destination chosen above.
    const QString ip = m_form->ipOf(credit.machineId);
    // The list goes at once: a second press before the answer would send
    // the same credit again.
    m_lists->hideList();
    // An empty ip from ipOf is passed as it is. A credit without an id goes as 0.
    m_bloc->add(RetryFailedCredit{credit.id.value_or(0), ip});
}

// Builds the question from the id, machine, amount and creation time, awaits the answer, and then
// requires the admin gate before adding the event. Unlike the voids, the list is not hidden here;
// the unconfirmed list is reloaded when CreditSettled arrives.
QCoro::Task<void> CreditSendingWidget::_settleCredit(Credit credit, bool delivered) {
    const QPointer<CreditSendingWidget> self(this);
    const QString what = QStringLiteral("el crédito #%1 de la máquina %2 por %3 del %4")
                             .arg(credit.id.value_or(0))
                             .arg(credit.machineId, credit.amount.text(),
                                  credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    const QString question =
        delivered ? QStringLiteral("¿Marcar como entregado ") + what +
                        QStringLiteral("? Hágalo solo si el contador de la máquina muestra que "
                                       "llegó; se subirá como venta.")
                  : QStringLiteral("¿Marcar como fallido ") + what +
                        QStringLiteral("? Hágalo solo si el contador de la máquina muestra que "
                                       "no llegó.");
    const std::optional<bool> answer = co_await ConfirmDialog::ask(
        this, QStringLiteral("Resolver crédito sin confirmar"), question,
        QStringLiteral("Cancelar"),
        delivered ? QStringLiteral("Marcar entregado") : QStringLiteral("Marcar fallido"),
        delivered ? Theme::success() : Theme::error());
    // Order matters. self is checked first, so nothing touches a destroyed widget, and the admin
    // gate is asked only after a yes.
    if (!self || !answer.value_or(false) || !AdminGate::allowsOrSays(this))
        co_return;
    m_bloc->add(SettleUnconfirmedCredit{credit.id.value_or(0), delivered});
}

// askReason gives nullopt on cancel; otherwise the reason travels with the void event. The list is
// hidden only after the admin gate passes, and m_lastList reloads it when CreditVoided arrives.
QCoro::Task<void> CreditSendingWidget::_voidCredit(Credit credit) {
    const QPointer<CreditSendingWidget> self(this);
    const std::optional<QString> reason = co_await ConfirmDialog::askReason(
        this, QStringLiteral("Anular crédito fallido"),
        QStringLiteral("¿Anular el crédito #%1 de la máquina %2 por %3 del %4? No se enviará "
                       "más ni contará como venta.")
            .arg(credit.id.value_or(0))
            .arg(credit.machineId, credit.amount.text(),
                 credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
        QStringLiteral("Cancelar"), QStringLiteral("Anular"), Theme::error());
    if (!self || !reason || !AdminGate::allowsOrSays(this))
        co_return;
    m_lists->hideList();
    m_bloc->add(VoidFailedCredit{credit.id.value_or(0), *reason});
}

// Same flow as _voidCredit, but for the unsent remainder of an order, which the question shows
// through remainderText().
QCoro::Task<void> CreditSendingWidget::_voidRest(CreditOrderProgress order) {
    const QPointer<CreditSendingWidget> self(this);
    const std::optional<QString> reason = co_await ConfirmDialog::askReason(
        this, QStringLiteral("Anular resto"),
        QStringLiteral("¿Anular lo que falta de la orden #%1 de la máquina %2 (%3)? No se "
                       "enviará.")
            .arg(order.order.id)
            .arg(order.order.machineId, order.remainderText()),
        QStringLiteral("Cancelar"), QStringLiteral("Anular resto"), Theme::error());
    if (!self || !reason || !AdminGate::allowsOrSays(this))
        co_return;
    m_lists->hideList();
    m_bloc->add(VoidOrderRest{order.order.id, *reason});
}

// Settled and voided states return early. They show their message and request a list, whose
// resulting state triggers a later _redraw, so the card and the lists are not redrawn with the
// settled or voided state itself.
void CreditSendingWidget::_onStateChanged() {
    const CreditState& state = m_bloc->state();
    if (const auto* settled = std::get_if<CreditSettled>(&state)) {
        MessageBar::showMessage(this, QStringLiteral("✓ ") + settled->message, Theme::success(),
                                sentMessageMs);
        // The list it came from, without it.
        m_bloc->add(GetUnconfirmedCredits{});
        return;
    }
    if (const auto* voided = std::get_if<CreditVoided>(&state)) {
        MessageBar::showMessage(this, QStringLiteral("✓ ") + voided->message, Theme::success(),
                                sentMessageMs);
        m_bloc->add(m_lastList);
        return;
    }
    if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        // A sent credit with an acknowledgement gets a check mark; one without gets a warning
        // sign. Both stay for sentMessageMs.
        if (sent->ackReceived)
            MessageBar::showMessage(this, QStringLiteral("✓ ") + sent->message, Theme::success(),
                                    sentMessageMs);
        else
            MessageBar::showMessage(this, QStringLiteral("⚠ ") + sent->message, Theme::warning(),
                                    sentMessageMs);
    } else if (const auto* error = std::get_if<CreditsError>(&state)) {
        // One that may have arrived reads as such, never as "not sent".
        if (error->inDoubt)
            MessageBar::showMessage(this, QStringLiteral("⚠ ") + error->message, Theme::warning());
        else
            MessageBar::showMessage(this, error->message, Theme::error());
    }
    // Reached for every other state too, so list loads and sending states also redraw the card and
    // the lists.
    _redraw();
}

void CreditSendingWidget::_redraw() {
    // A copy of the current state, so both widgets receive the same value.
    const CreditState state = m_bloc->state();
    m_statusCard->showState(state);
    m_lists->showState(state);
}
