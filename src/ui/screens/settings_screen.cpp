/*
 * Builds the administrator's screen in two columns: on the left, the action-row slot, the branding
 * panel in a sideways scroll, the machine table and the save and back buttons; on the right, the
 * add-machine panel in an upright scroll. _loadPrefs reads the stored names, machines and
 * configuration-mode address into the panels and the working copy m_machines. Adding, editing,
 * deleting and branding edits change only that copy or the panel and set m_unsaved to pending, and
 * each list change goes through _showMachines. _saveChanges refuses a list with a shared address
 * and otherwise writes branding and machines; "Atrás" offers that save only when changes are
 * pending, then goes home.
 */
#include "ui/screens/settings_screen.h"

#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/platform/service_registry.h"
#include "core/services/diagnostics_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/settings/add_machine_panel.h"
#include "ui/screens/settings/branding_panel.h"
#include "ui/screens/settings/settings_controls.h"
#include "ui/screens/widgets/machine_table.h"
#include "ui/screens/widgets/settings_action_row.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/save_changes_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Horizontal gap, in pixels, between the left column and the add-machine column.
constexpr int columnGap = 50;

Logger& settingsScreenLogger() {
    return Logger::get(QStringLiteral("SettingsScreen"));
}

// Wraps content in a frameless scroll area that resizes it to the viewport, with neither viewport
// nor content filling its background.
QScrollArea* transparentScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // The body's gradient shows through (setWidget turned the fill on).
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent)
    , m_screens(ServiceRegistry::find<ScreensController>()) {
    setObjectName(QStringLiteral("settingsScreen"));
    setAccessibleName(QStringLiteral("Configuración"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(columnGap);
    columns->addWidget(buildLeftColumn(), 1);
    columns->addWidget(buildRightColumn());
    // Runs after buildLeftColumn, which creates the slot and the layout that setAdminActions
    // fills.
    buildAdminActions();

    // Loading comes last: loadLogo needs m_branding, and _loadPrefs fills its names and hands the
    // list to m_table and m_newMachine, all made above.
    m_branding->loadLogo();
    _loadPrefs();
}

void SettingsScreen::setLogoChooser(LogoChooser chooser) {
    BrandingPanel::setLogoChooser(std::move(chooser));
}

bool SettingsScreen::_isValidIpv4(const QString& text) {
    return AddMachinePanel::isValidIpv4(text);
}

std::optional<QString> SettingsScreen::shownLogoPath() const {
    return m_branding->shownLogoPath();
}

std::optional<QString> SettingsScreen::chosenLogoPath() const {
    return m_branding->chosenLogoPath();
}

void SettingsScreen::setAdminActions(QWidget* row) {
    // The slot becomes the row's parent, so the row is deleted with the screen.
    row->setParent(m_adminActions);
    m_adminActionsLayout->addWidget(row);
}

void SettingsScreen::setSupModeActiveMachineIp(const std::optional<QString>& ip) {
    // An equal value returns without a signal; with the two-way link made in buildAdminActions,
    // this is what ends a round trip that starts on this side.
    if (ip == m_supModeActiveMachineIp)
        return;
    m_supModeActiveMachineIp = ip;
    emit supModeActiveMachineIpChanged();
}

QWidget* SettingsScreen::buildLeftColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("settingsLeftColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The administrative action buttons go here, aligned to the right.
    m_adminActions = new QWidget(column);
    m_adminActions->setObjectName(QStringLiteral("adminActionsSlot"));
    m_adminActionsLayout = new QHBoxLayout(m_adminActions);
    m_adminActionsLayout->setContentsMargins(0, 0, 0, 0);
    m_adminActionsLayout->setSpacing(0);
    // The stretch goes in before any row, so rows added later by setAdminActions are pushed to the
    // right edge.
    m_adminActionsLayout->addStretch();
    layout->addWidget(m_adminActions);
    layout->addSpacing(16);

    layout->addWidget(buildBrandingRow());
    layout->addSpacing(30);

    // The table reports each row's edit and delete requests back through these two callbacks.
    m_table = new MachineTable([this](const Machine& machine) { _editMachine(machine); },
                               [this](const Machine& machine) { _deleteMachine(machine); }, column);
    // Stretch factor 1: the table takes whatever height the other rows leave.
    layout->addWidget(m_table, 1);
    layout->addSpacing(30);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    auto* save = SettingsControls::primaryButton(QStringLiteral("Guardar Cambios"),
                                                 "saveChangesButton", column);
    // The result is dropped here; a failed save shows its own message and keeps the changes
    // pending.
    connect(save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    bottom->addWidget(save);
    bottom->addStretch();
    auto* back = SettingsControls::primaryButton(QStringLiteral("Atrás"), "backButton", column);
    // Leaves at once, or first asks about pending changes; see _showSaveDialog.
    connect(back, &QPushButton::clicked, this, &SettingsScreen::_showSaveDialog);
    bottom->addWidget(back);
    layout->addLayout(bottom);
    return column;
}

QWidget* SettingsScreen::buildBrandingRow() {
    m_branding = new BrandingPanel(this);
    // Every branding edit marks the screen pending, though the panel writes nothing until save().
    connect(m_branding, &BrandingPanel::edited, this, &SettingsScreen::_markPending);
    auto* scroll = transparentScroll(m_branding, this);
    scroll->setObjectName(QStringLiteral("brandingScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(scroll->horizontalScrollBar(), 8);
    // Room for the sideways scroll bar below the row when the window is narrow.
    scroll->setFixedHeight(m_branding->sizeHint().height() + 10);
    return scroll;
}

QWidget* SettingsScreen::buildRightColumn() {
    // Made without a parent; setWidget in transparentScroll takes it over.
    m_newMachine = new AddMachinePanel();
    connect(m_newMachine, &AddMachinePanel::machineEntered, this, &SettingsScreen::_addMachine);
    auto* scroll = transparentScroll(m_newMachine, this);
    scroll->setObjectName(QStringLiteral("addMachineScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(scroll->verticalScrollBar(), 8);
    // The column keeps this width while the left column, with stretch 1, takes the rest of the
    // window.
    scroll->setFixedWidth(AddMachinePanel::pictureSize + 72);
    return scroll;
}

void SettingsScreen::buildAdminActions() {
    // The actions work on the working copy, unsaved machines included; the
    // configuration-mode address is kept in step both ways.
    auto* actions = new SettingsActionRow([this] { return m_machines; });
    setAdminActions(actions);
    // The row follows the screen's copy, including the emit at the end of _loadPrefs that hands it
    // the stored address.
    connect(this, &SettingsScreen::supModeActiveMachineIpChanged, actions,
            [this, actions] { actions->setSupModeActiveMachineIp(m_supModeActiveMachineIp); });
    // A change made on the row comes back through the setter, which emits again only when the
    // value differs.
    connect(actions, &SettingsActionRow::supModeActiveMachineIpChanged, this,
            [this, actions] { setSupModeActiveMachineIp(actions->supModeActiveMachineIp()); });
}

// Reads the four values in order; a throw keeps what was read before it, leaves the rest as they
// were (names empty, address unchanged) and empties the list.
void SettingsScreen::_loadPrefs() {
    std::optional<QString> bankName;
    std::optional<QString> branchName;
    try {
        bankName = SettingsHandler::getBankName();
        branchName = SettingsHandler::getBranchName();
        m_machines = SettingsHandler::getMachines();
        m_supModeActiveMachineIp = SettingsHandler::getSupModeActiveMachineIp();
    } catch (const std::exception& error) {
        // Saving would replace the unreadable list: say so before anyone does.
        m_machines.clear();
        const QString text =
            QStringLiteral("Error al cargar la configuración: ") + ErrorInfo::screenTextOf(error);
        settingsScreenLogger().severe(text, ErrorInfo::from(error));
        MessageBar::showMessage(this, text, Theme::error());
    }
    // Runs after a failure as well, so the table shows the emptied list rather than an older one.
    m_branding->showNames(bankName, branchName);
    _showMachines();
    // Emitted directly because the address was assigned without going through
    // setSupModeActiveMachineIp.
    emit supModeActiveMachineIpChanged();
}

void SettingsScreen::_addMachine(const QString& name, const QString& ip) {
    try {
        DiagnosticsService::logUserAction(QStringLiteral("settings_add_machine"),
                                          Json{{"name", toStd(name)}, {"ip", toStd(ip)}});
        // One more than the largest id, not the count: ids stay unique after
        // a deletion, so an edit never replaces another machine.
        qint64 id = 0;
        for (const Machine& machine : m_machines)
            id = std::max(id, machine.id);
        // For example, ids 1, 2 and 5 give 6; an empty list gives 1.
        m_machines.push_back(Machine{id + 1, name, ip});
    } catch (...) {
    }
    _markPending();
    m_newMachine->clearInputs();
    _showMachines();
}

void SettingsScreen::_editMachine(const Machine& machine) {
    // Only the id is kept: the callback may run after the list has changed, and a copy of the row
    // could be stale.
    const qint64 id = machine.id;
    EditMachineDialog::ask(
        this, machine, m_machines,
        [self = QPointer<SettingsScreen>(this), id](const QString& name, const QString& ip) {
            // The dialog can answer after the screen is gone; the QPointer turns that into a
            // no-op.
            if (!self)
                return;
            auto it = std::find_if(self->m_machines.begin(), self->m_machines.end(),
                                   [id](const Machine& each) { return each.id == id; });
            // The machine was deleted while the dialog was open: nothing to update.
            if (it == self->m_machines.end())
                return;
            const QString address = ip.trimmed();
            *it = Machine{id, name.trimmed(),
                          address.isEmpty() ? std::nullopt : std::optional<QString>(address)};
            self->_markPending();
            self->_showMachines();
        });
}

void SettingsScreen::_deleteMachine(const Machine& machine) {
    // Returns at once; the confirmation and the deletion run in the coroutine.
    Async::fireAndForget(_confirmAndDelete(machine));
}

// machine is copied into the coroutine frame, so it stays valid across the await even if the
// caller's row is gone.
QCoro::Task<void> SettingsScreen::_confirmAndDelete(Machine machine) {
    const QPointer<SettingsScreen> self(this);
    // An address that is missing or empty reads "sin IP" in the question.
    const QString text = QStringLiteral("¿Eliminar la %1 (%2)?")
                             .arg(machine.title(), machine.ipAddr && !machine.ipAddr->isEmpty()
                                                       ? *machine.ipAddr
                                                       : QStringLiteral("sin IP"));
    auto ask = ConfirmDialog::ask(this, QStringLiteral("Eliminar máquina"), text,
                                  QStringLiteral("Cancelar"), QStringLiteral("Eliminar"),
                                  Theme::error(), ConfirmDialog::DefaultButton::no);
    const std::optional<bool> answer = co_await std::move(ask);
    // Only an explicit yes goes on, and only while the screen still exists; otherwise m_machines
    // is untouched.
    if (!self || answer != true)
        co_return;
    // By number: machines that share an address (a hand-edited file) go one at a time.
    const auto removed = std::erase_if(
        m_machines, [&machine](const Machine& each) { return each.id == machine.id; });
    // Zero when the id is already gone, as after a second dialog for the same row: nothing is
    // logged or marked pending.
    if (removed == 0)
        co_return;
    DiagnosticsService::logUserAction(
        QStringLiteral("settings_delete_machine"),
        Json{{"id", machine.id},
             {"name", toStd(machine.name)},
             {"ip", machine.ipAddr ? Json(toStd(*machine.ipAddr)) : Json(nullptr)}});
    _markPending();
    _showMachines();
}

// Logs the attempt first, so failed saves are recorded too, then checks the list and writes.
// Returns false on any failure with m_unsaved left as it was.
bool SettingsScreen::_saveChanges() {
    const QString bankName = m_branding->bankName();
    const QString branchName = m_branding->branchName();
    DiagnosticsService::logUserAction(
        QStringLiteral("settings_save_changes"),
        Json{{"machinesCount", m_machines.size()},
             {"hasPendingLogo", m_branding->chosenLogoPath().has_value()},
             {"bankNameFilled", !bankName.isEmpty()},
             {"branchNameFilled", !branchName.isEmpty()}});
    // Credits for one of them would reach the other's board. Only a
    // hand-edited file gets here: adding and editing refuse a taken address.
    if (const auto shared = MachineAlias::firstSharedAddress(m_machines)) {
        const QString text =
            QStringLiteral("No se pudieron guardar los cambios: la IP %1 es de la %2 y de la %3. "
                           "Elimine una de ellas o cambie su IP.")
                .arg(shared->first.ipAddr.value_or(QString()).trimmed(), shared->first.title(),
                     shared->second.title());
        settingsScreenLogger().warning(text);
        MessageBar::showMessage(this, text, Theme::error());
        return false;
    }
    try {
        // Branding is written before the list; if setMachines throws, the branding stays written.
        m_branding->save();
        SettingsHandler::setMachines(m_machines);
    } catch (const std::exception& error) {
        // The changes stay pending on screen, so nothing is lost by leaving unknowingly.
        const QString text =
            QStringLiteral("No se pudieron guardar los cambios: ") + ErrorInfo::screenTextOf(error);
        settingsScreenLogger().severe(text, ErrorInfo::from(error));
        MessageBar::showMessage(this, text, Theme::error());
        return false;
    }
    // saved, not none, records that a save ran; "Atrás" then leaves without asking.
    m_unsaved = UnsavedChanges::saved;
    return true;
}

void SettingsScreen::_showSaveDialog() {
    // Both none and saved leave at once; only pending asks.
    if (m_unsaved != UnsavedChanges::pending) {
        _leave();
        return;
    }
    auto* dialog = new SaveChangesDialog(this);
    // Deleted when closed, so each press of "Atrás" makes a fresh dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this](int result) {
        // A save that failed keeps the screen, with its message and the changes.
        if (result == QDialog::Accepted && !_saveChanges())
            return;
        // Any other result, such as declining the save, leaves with the changes unsaved.
        _leave();
    });
    // open() shows the dialog without blocking; the answer arrives through finished.
    dialog->open();
}

void SettingsScreen::_leave() {
    // With no ScreensController found at construction, the screen stays.
    if (m_screens)
        m_screens->changeScreen(ScreenTypes::home);
}

void SettingsScreen::_markPending() {
    m_unsaved = UnsavedChanges::pending;
}

// One list for all three: the table, the add panel and anyone listening to machinesChanged.
void SettingsScreen::_showMachines() {
    m_table->setMachines(m_machines);
    m_newMachine->setMachines(m_machines);
    emit machinesChanged();
}
