/*
 * Builds a row of icon buttons for the administrative actions. Most actions run as coroutines
 * started with Async::fireAndForget, so the click returns at once. Each coroutine keeps a QPointer
 * to the row and checks it after a wait before it touches the row. Configuration mode and cards
 * update share runBoardAction: pick a machine, check its address, send through sendToMachine
 * behind a progress card, record the outcome in the audit trail, then run any step tied to a
 * confirmed answer. m_supModeActiveMachineIp holds the configuration-mode state that the button
 * shows, and SettingsHandler stores it once a board confirms a switch.
 */
#include "ui/screens/widgets/settings_action_row.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/audit_trail.h"
#include "core/services/cloud_transactions_import_service.h"
#include "core/services/credit_sending_service.h"
#include "core/services/diagnostics_service.h"
#include "core/services/test_data_cleanup_service.h"
#include "core/utils/connection_status_helper.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/machine_view_screen.h"
#include "ui/theme/admin_gate.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/agency_setup_dialog.h"
#include "ui/widgets/cards_update_dialog.h"
#include "ui/widgets/credit_config_dialog.h"
#include "ui/widgets/delete_all_transactions_dialog.h"
#include "ui/widgets/import_conflicts_dialog.h"
#include "ui/widgets/sup_mode_machine_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace {

// Durations in milliseconds that the message bar is shown.
constexpr int shortMessageMs = 3000;
constexpr int importMessageMs = 5000;

const QString supModeOffTip = QStringLiteral("Activar Modo Configuración - Seleccionar máquina");
const QString supModeOnTip =
    QStringLiteral("Modo Configuración Activo - Seleccionar máquina para desactivar");

QString noMachineIdText(const Machine& machine) {
    return QStringLiteral("No se pudo obtener machineId para ") + machine.name +
           QStringLiteral(".\n\nAsegúrese de que la máquina esté conectada y haya enviado "
                          "keepalive.");
}

// The card may already be gone, in which case the QPointer is null and nothing happens.
void finish(const QPointer<ProgressCard>& card) {
    if (card)
        card->finish();
}

} // namespace

// The order of the addAction calls is the order of the buttons, left to right.
SettingsActionRow::SettingsActionRow(MachinesSource machines, QWidget* parent)
    : QWidget(parent)
    , m_machines(std::move(machines)) {
    setObjectName(QStringLiteral("settingsActionRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    addAction(QStringLiteral("agencySetupButton"), QStringLiteral("Setup de Agencia"),
              Icons::agency(Theme::primary()),
              [this] { Async::fireAndForget(_openAgencySetup()); });
    addAction(QStringLiteral("creditConfigButton"), QStringLiteral("Configuración de Créditos"),
              Icons::credits(Theme::primary()),
              [this] { Async::fireAndForget(_openCreditConfig()); });
    addAction(QStringLiteral("deleteTransactionsButton"),
              QStringLiteral("Borrar las Pruebas Realizadas en Base de Datos"),
              Icons::deleteForever(Theme::error()),
              [this] { Async::fireAndForget(_deleteAllTransactions()); });
    // The configuration-mode button is kept because its tooltip, icon and style change with the
    // mode.
    m_supModeButton = addAction(QStringLiteral("supModeButton"), supModeOffTip,
                                Icons::configMode(Theme::primary()),
                                [this] { Async::fireAndForget(_toggleSupMode()); });
    addAction(QStringLiteral("cardsUpdateButton"),
              QStringLiteral("Actualizar tarjetas en la máquina"), Icons::cards(Theme::primary()),
              [this] { Async::fireAndForget(_requestCardsUpdate()); });
    addAction(QStringLiteral("logViewerButton"), QStringLiteral("Visor de Logs"),
              Icons::logs(Theme::primary()), [this] { _openLogViewer(); });
    addAction(QStringLiteral("importTransactionsButton"), QStringLiteral("Importar transacciones"),
              Icons::sync(Theme::primary()),
              [this] { Async::fireAndForget(_importTransactions()); });
    addAction(QStringLiteral("machineViewButton"), QStringLiteral("Vista de máquina"),
              Icons::network(Theme::primary()), [this] { _openMachineView(); });
    // No active machine is set yet, so the button starts in its off look.
    redrawSupModeButton();
}

// Each button is a fixed square of iconSize + 16, which is 48 for an iconSize of 32.
QPushButton* SettingsActionRow::addAction(const QString& name, const QString& tip,
                                          const QIcon& icon, std::function<void()> action) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(iconSize + 16, iconSize + 16);
    button->setCursor(Qt::PointingHandCursor);
    Theme::styleActionIconButton(button, false);
    // With the row as context, the connection ends when the row is destroyed.
    connect(button, &QPushButton::clicked, this, std::move(action));
    layout()->addWidget(button);
    return button;
}

void SettingsActionRow::setSupModeActiveMachineIp(const std::optional<QString>& ip) {
    // An empty address is treated as none. Example: "" while nothing is stored compares equal, so
    // there is no redraw.
    const std::optional<QString> normalised = ip && !ip->isEmpty() ? ip : std::optional<QString>();
    if (normalised == m_supModeActiveMachineIp)
        return;
    m_supModeActiveMachineIp = normalised;
    redrawSupModeButton();
}

// Active means some machine's address is stored: success colour and the "on" tooltip. The state is
// also set as the dynamic property supModeActive.
void SettingsActionRow::redrawSupModeButton() {
    const bool active = m_supModeActiveMachineIp.has_value();
    const QString tip = active ? supModeOnTip : supModeOffTip;
    m_supModeButton->setToolTip(tip);
    m_supModeButton->setAccessibleName(tip);
    m_supModeButton->setIcon(Icons::configMode(active ? Theme::success() : Theme::primary()));
    Theme::styleActionIconButton(m_supModeButton, active);
    m_supModeButton->setProperty("supModeActive", active);
}

// The import runs only when the dialog returns true; false and a cancelled nullopt both stop here.
QCoro::Task<void> SettingsActionRow::_openAgencySetup() {
    QPointer<SettingsActionRow> self(this);
    DiagnosticsService::logUserAction(QStringLiteral("settings_open_agency_setup"));
    const std::optional<bool> installed = co_await AgencySetupDialog::run(this);
    if (!self || installed != true)
        co_return;
    co_await _importTransactionsFromCloud();
}

// The import runs only when AdminGate allows it.
QCoro::Task<void> SettingsActionRow::_importTransactions() {
    if (!AdminGate::allowsOrSays(this))
        co_return;
    co_await _importTransactionsFromCloud();
}

// The outcome ends in one of four messages: thrown error, failed result (with "Verifique la
// conexión." when no message came back), counts only, or counts with the resolved conflicts.
QCoro::Task<void> SettingsActionRow::_importTransactionsFromCloud() {
    QPointer<SettingsActionRow> self(this);
    const QPointer<ProgressCard> card =
        ProgressCard::begin(this, QStringLiteral("Importando transacciones desde la nube..."));
    CloudImportResult result;
    try {
        result = co_await CloudTransactionsImportService::importFromCloud();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        finish(card);
        MessageBar::showMessage(this,
                                QStringLiteral("Error al importar transacciones: ") +
                                    ErrorInfo::screenTextOf(error),
                                Theme::error(), importMessageMs);
        co_return;
    }
    if (!self)
        co_return;
    finish(card);
    if (!result.success) {
        MessageBar::showMessage(
            this,
            QStringLiteral("No se pudieron importar las transacciones. ") +
                result.message.value_or(QStringLiteral("Verifique la conexión.")) +
                QStringLiteral(" Puede reintentar con \"Importar transacciones\"."),
            Theme::error(), importMessageMs);
        co_return;
    }
    // Example: 3 inserted and 5 skipped read "3 nuevas, 5 ya existían."
    const QString counts = QStringLiteral("Transacciones importadas: %1 nuevas, %2 ya existían.")
                               .arg(result.inserted)
                               .arg(result.skipped);
    if (result.conflicts.empty()) {
        MessageBar::showMessage(this, counts, Theme::success(), importMessageMs);
        co_return;
    }
    // Money on the backend that this PC lacks: each one resolved on purpose.
    const ImportConflictsDialog::Counts resolved =
        co_await ImportConflictsDialog::resolve(this, result.conflicts);
    if (!self)
        co_return;
    // Warning colour while any conflict is still open (left above zero), and shown for twice the
    // import duration.
    MessageBar::showMessage(
        this, counts + QLatin1Char(' ') + ImportConflictsDialog::countsText(resolved),
        resolved.left == 0 ? Theme::success() : Theme::warning(), 2 * importMessageMs);
}

QCoro::Task<void> SettingsActionRow::_openCreditConfig() {
    co_await CreditConfigDialog::run(this);
}

// Nothing is deleted unless the dialog confirms and the row still exists.
QCoro::Task<void> SettingsActionRow::_deleteAllTransactions() {
    QPointer<SettingsActionRow> self(this);
    const bool confirmed = co_await DeleteAllTransactionsDialog::confirm(this);
    if (!self || !confirmed)
        co_return;
    const QPointer<ProgressCard> card =
        ProgressCard::begin(this, QStringLiteral("Borrando datos de prueba..."));
    try {
        const Json result = co_await TestDataCleanupService::deleteAllTestData();
        if (!self)
            co_return;
        finish(card);
        // Success only when "success" is present, boolean and true; the message is empty unless
        // "message" is a string.
        const auto success = result.find("success");
        const auto message = result.find("message");
        ResultDialog::showResult(
            this, success != result.end() && success->is_boolean() && success->get<bool>(),
            message != result.end() && message->is_string() ? fromStd(message->get<std::string>())
                                                            : QString());
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        finish(card);
        ResultDialog::showError(
            this, QStringLiteral("Ocurrió un error al borrar los datos de prueba:\n") +
                      ErrorInfo::screenTextOf(error));
    }
}

QCoro::Task<void> SettingsActionRow::_toggleSupMode() {
    // The chooser gets the active machine's address as well as the list of machines.
    return runBoardAction({[this](std::vector<Machine> machines) {
                               return SupModeMachineDialog::choose(this, std::move(machines),
                                                                   m_supModeActiveMachineIp);
                           },
                           QStringLiteral("Enviando comando a la máquina..."),
                           [this](const Machine& machine) { return supModeSwitchFor(machine); },
                           QStringLiteral("Modo configuración")});
}

// Only machines with an address are offered, and there is no confirmation step, so confirmed stays
// empty.
QCoro::Task<void> SettingsActionRow::_requestCardsUpdate() {
    return runBoardAction({[this](std::vector<Machine> machines) {
                               return chooseCardsUpdateMachine(std::move(machines));
                           },
                           QStringLiteral("Solicitando actualización de tarjetas..."),
                           [](const Machine&) {
                               return BoardCommand{&CreditSendingService::sendCardsUpdate, {}};
                           },
                           QStringLiteral("Actualización de tarjetas")});
}

// A missing MachinesSource counts as an empty list and gives the "no machines" warning.
QCoro::Task<void> SettingsActionRow::runBoardAction(BoardAction action) {
    QPointer<SettingsActionRow> self(this);
    try {
        const std::vector<Machine> machines = m_machines ? m_machines() : std::vector<Machine>();
        if (machines.empty()) {
            MessageBar::showMessage(this, QStringLiteral("No hay máquinas configuradas"),
                                    Theme::warning(), shortMessageMs);
            co_return;
        }
        const std::optional<Machine> chosen = co_await action.choose(machines);
        if (!self || !chosen)
            co_return;
        // A machine without an address is refused here, before commandFor is called.
        if (!chosen->ipAddr || chosen->ipAddr->isEmpty()) {
            MessageBar::showMessage(
                this, QStringLiteral("La máquina seleccionada no tiene IP configurada"),
                Theme::warning(), shortMessageMs);
            co_return;
        }
        const BoardCommand command = action.commandFor(*chosen);
        const std::optional<CreditSendingResult> result =
            co_await sendToMachine(*chosen, action.progressText, command.send);
        // nullopt means sendToMachine already showed an error, or the row went away while it
        // failed.
        if (!result)
            co_return;
        // Confirmed needs both a successful send and the board's acknowledgement.
        const bool confirmed = result->success && result->ackReceived;
        // Example: the audit text reads "Modo configuración en la " followed by the machine's
        // label.
        const QString what =
            action.what + QStringLiteral(" en la ") + MachineAlias::labelOf(*chosen);
        // The audit entry and the confirmation step run before the self check, so they happen even
        // after the row is closed.
        if (confirmed)
            AuditTrail::record(what, {}, result->message);
        else
            AuditTrail::refused(what, result->message);
        if (confirmed && command.confirmed)
            command.confirmed();
        if (!self)
            co_return;
        ResultDialog::showResult(this, confirmed, result->message);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        ResultDialog::showError(this, QStringLiteral("Ocurrió un error inesperado:\n") +
                                          ErrorInfo::screenTextOf(error));
    }
}

// Keeps only machines with a non-empty address and warns instead of opening the dialog when none
// are left.
QCoro::Task<std::optional<Machine>>
SettingsActionRow::chooseCardsUpdateMachine(std::vector<Machine> machines) {
    std::vector<Machine> reachable;
    for (const Machine& machine : machines) {
        if (machine.ipAddr && !machine.ipAddr->isEmpty())
            reachable.push_back(machine);
    }
    if (reachable.empty()) {
        MessageBar::showMessage(this, QStringLiteral("No hay máquinas con IP configurada"),
                                Theme::warning(), shortMessageMs);
        co_return std::nullopt;
    }
    co_return co_await CardsUpdateDialog::choose(this, reachable);
}

// The same machine switches off and any other switches on. Example: if the stored address equals
// this machine's, "off" is sent and nothing is stored on confirmation; otherwise "on" is sent and
// this address replaces the stored one.
SettingsActionRow::BoardCommand SettingsActionRow::supModeSwitchFor(const Machine& machine) {
    // runBoardAction checks the address before calling commandFor, so it is present here.
    const QString ip = *machine.ipAddr;
    const bool switchOn = ip != m_supModeActiveMachineIp;
    const QString mode = switchOn ? QStringLiteral("on") : QStringLiteral("off");
    const std::optional<QString> stored = switchOn ? std::optional<QString>(ip) : std::nullopt;
    return {[mode](const QString& machineId, const QString& machineIp) {
                return CreditSendingService::sendSupModeSwitch(machineId, machineIp, mode);
            },
            [row = QPointer<SettingsActionRow>(this), stored] {
                keepSupModeSwitch(row, stored);
            }};
}

// Static, so it can store the switch when no row exists any more; the signal follows the row's own
// update.
void SettingsActionRow::keepSupModeSwitch(QPointer<SettingsActionRow> row,
                                          std::optional<QString> ip) {
    // The board has switched: the setting follows even when the screen
    // was closed meanwhile, or the two would disagree from now on.
    SettingsHandler::setSupModeActiveMachineIp(ip);
    if (!row)
        return;
    row->setSupModeActiveMachineIp(ip);
    emit row->supModeActiveMachineIpChanged();
}

QCoro::Task<std::optional<CreditSendingResult>>
SettingsActionRow::sendToMachine(Machine machine, QString progressText, MachineCommand command) {
    QPointer<SettingsActionRow> self(this);
    const QString ip = machine.ipAddr.value_or(QString());
    // The card is never left open while the row exists, whatever happens below.
    QPointer<ProgressCard> card = ProgressCard::begin(this, progressText);
    try {
        // The machine's id comes from its address through ConnectionStatusHelper; a missing or
        // empty id stops here, before anything is sent.
        const std::optional<QString> machineId = ConnectionStatusHelper::getMachineIdFromIp(ip);
        if (!machineId || machineId->isEmpty()) {
            // Nothing is sent to a board this PC has never heard from.
            finish(card);
            ResultDialog::showError(this, noMachineIdText(machine));
            co_return std::nullopt;
        }
        const CreditSendingResult result = co_await command(*machineId, ip);
        finish(card);
        // Handed back even without the row: what the board did must not be lost.
        co_return result;
    } catch (const std::exception& error) {
        // If the row is gone, nothing is shown and nullopt comes back.
        if (!self)
            co_return std::nullopt;
        finish(card);
        ResultDialog::showError(this, QStringLiteral("Ocurrió un error al enviar el comando:\n") +
                                          ErrorInfo::screenTextOf(error));
        co_return std::nullopt;
    }
}

// The log viewer opens without the admin check that the machine view needs.
void SettingsActionRow::_openLogViewer() {
    PageNavigator::push(this, new LogViewerScreen());
}

void SettingsActionRow::_openMachineView() {
    if (AdminGate::allowsOrSays(this))
        PageNavigator::push(this, new MachineViewScreen());
}
