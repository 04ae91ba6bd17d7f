/*
 * Builds the screen for the machine chosen in MachineController: a left column with the credit
 * pad, a clear-errors action and a replaceable ticket history table, and a right sidebar with the
 * logo and a back button. The constructor reads preferences before building either column, because
 * the sidebar and the first table use the logo path and the board machine id. Refreshing replaces
 * the ticket table with a new one instead of reloading it, and each new table relinks the tab
 * order. Clearing errors finds the board machine id from the address when it is still missing,
 * then sends one diagnostic command and keeps its button disabled until the answer comes.
 */
#include "ui/screens/machine_screen.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/services/credit_sending_service.h"
#include "core/utils/connection_status_helper.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/machine/credit_pad.h"
#include "ui/screens/machine/machine_sidebar.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/theme/fading_line.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// How long, in milliseconds, the floating result and error messages of the clear-errors action
// stay up.
constexpr int shortMessageMs = 3000;

QLabel* heading(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    Theme::setTextColour(label, Theme::primary());
    return label;
}

// The tip is used as both the tooltip and the accessible name, so screen readers announce the same
// words the mouse shows.
QPushButton* iconButton(const char* name, const QIcon& icon, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    Theme::stylePrimaryIconButton(button, 40);
    return button;
}

} // namespace

MachineScreen::MachineScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("machineScreen"));
    // When no machine is selected, or the controller is not registered, this falls back to a
    // machine with id 0 whose title names the problem, so the screen still builds.
    if (auto* machines = ServiceRegistry::find<MachineController>())
        m_machine = machines->selectedMachine().value_or(
            Machine{0, QStringLiteral("Desconocida"), std::nullopt});
    else
        m_machine = Machine{0, QStringLiteral("Error al cargar"), std::nullopt};
    // The title goes into the accessible name, and buildLeftColumn reads it back from there for
    // the big heading.
    setAccessibleName(m_machine.title());

    // Must run before the columns are built: buildRightColumn passes m_logoPath and m_loading to
    // the sidebar, and _newTicketTable gives m_boardMachineId to the first table.
    _loadPrefs();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(30);
    row->addWidget(buildLeftColumn(), 1);
    row->addWidget(buildRightColumn());
    _addShortcuts();
    m_creditPad->redraw();
}

const std::optional<CreditOption>& MachineScreen::selectedOption() const {
    return m_creditPad->selectedOption();
}

void MachineScreen::_addShortcuts() {
    // WidgetWithChildrenShortcut makes Esc and F5 work while the focus is anywhere inside this
    // screen, not only on the screen widget itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A message first, so one Esc too many never leaves the screen.
        if (!MessageBar::dismissShown(this))
            _goBack();
    });
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, &MachineScreen::_refresh);
}

void MachineScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ready for the keypad: the first amount has the focus.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_creditPad->focusAmount(0);
}

void MachineScreen::_orderTabs() {
    // Links each widget to the next with setTabOrder. For example, a pad chain of two amounts and
    // send, plus clear, refresh, the table view and back, gives seven widgets and six links.
    std::vector<QWidget*> chain = m_creditPad->tabChain();
    chain.insert(chain.end(), {m_clearButton, m_refreshButton});
    // m_table is a QPointer, so it is null once the old table has been deleted and before a new
    // one exists.
    if (m_table)
        chain.push_back(m_table->view());
    chain.push_back(m_sidebar->backButton());
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MachineScreen::_goBack() {
    if (auto* screens = ServiceRegistry::find<ScreensController>())
        screens->changeScreen(ScreenTypes::home);
    // Clears the selection that the constructor reads, so the next machine screen does not reuse
    // this machine unless one is chosen again.
    if (auto* machines = ServiceRegistry::find<MachineController>())
        machines->setSelectedMachine(std::nullopt);
}

// Each failed read only empties its own value and does not stop the screen; m_loading becomes
// false either way. Without an address, m_boardMachineId stays unset and _clearErrors tries to
// resolve it later.
void MachineScreen::_loadPrefs() {
    try {
        m_logoPath = SettingsHandler::getLogoPath();
    } catch (const std::exception&) {
        m_logoPath.reset();
    }
    try {
        if (!_ip().isEmpty())
            m_boardMachineId = ConnectionStatusHelper::getMachineIdFromIp(_ip());
    } catch (const std::exception&) {
        m_boardMachineId.reset();
    }
    m_loading = false;
}

QString MachineScreen::_ip() const {
    // An address made only of whitespace counts as no address.
    return m_machine.ipAddr.value_or(QString()).trimmed();
}

QWidget* MachineScreen::buildLeftColumn() {
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* title =
        new FadingLine(accessibleName(), Theme::bodyFont(40, QFont::Bold), left, Qt::AlignLeft);
    title->setObjectName(QStringLiteral("machineTitle"));
    Theme::setTextColour(title, Theme::primary());
    column->addWidget(title);

    m_creditPad =
        new CreditPad(CreditBloc::forMachine(QString::number(m_machine.id)), _ip(), this, left);
    connect(m_creditPad, &CreditPad::amountsRebuilt, this, &MachineScreen::_orderTabs);
    connect(m_creditPad, &CreditPad::creditEnded, this, [this] {
        if (m_table)
            m_table->reloadAfterCredit();
    });
    column->addWidget(m_creditPad);

    auto* actions = new QHBoxLayout();
    actions->addWidget(
        heading(QStringLiteral("Acciones de máquina"), Theme::bodyFont(24, QFont::Bold), left));
    m_clearButton = iconButton("clearErrorsButton", Icons::cleaning(Theme::onPrimary()),
                               QStringLiteral("Limpiar errores de la máquina"), left);
    connect(m_clearButton, &QAbstractButton::clicked, this,
            [this] { Async::fireAndForget(_clearErrors()); });
    actions->addWidget(m_clearButton);
    actions->addStretch();
    column->addLayout(actions);

    auto* history = new QHBoxLayout();
    history->addWidget(
        heading(QStringLiteral("Historial de últimas transacciones"), Theme::titleFont(30), left));
    m_refreshButton = iconButton("refreshTicketsButton", Icons::refresh(Theme::onPrimary()),
                                 QStringLiteral("Refrescar transacciones"), left);
    // Replaces the tooltip that iconButton set so it also shows the F5 shortcut; the accessible
    // name keeps the plain text.
    m_refreshButton->setToolTip(QStringLiteral("Refrescar transacciones (F5)"));
    connect(m_refreshButton, &QAbstractButton::clicked, this, &MachineScreen::_refresh);
    history->addWidget(m_refreshButton);
    history->addStretch();
    column->addLayout(history);

    // A separate holder lets _newTicketTable swap tables in the same place. Stretch 1 gives the
    // table whatever height is left in the column.
    m_tableHolder = new QVBoxLayout();
    m_tableHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_tableHolder, 1);
    _newTicketTable();
    return left;
}

QWidget* MachineScreen::buildRightColumn() {
    m_sidebar = new MachineSidebar(this);
    connect(m_sidebar, &MachineSidebar::backRequested, this, &MachineScreen::_goBack);
    m_sidebar->showLogo(m_logoPath, m_loading);
    return m_sidebar;
}

QCoro::Task<void> MachineScreen::_clearErrors() {
    // The guard detects whether the screen was destroyed while the send was being awaited.
    const QPointer<MachineScreen> self(this);
    try {
        const QString ip = _ip();
        if (ip.isEmpty()) {
            _showMessage(QStringLiteral("IP de máquina no configurada"), Theme::error(),
                         shortMessageMs);
            co_return;
        }
        // Tries to resolve the id again when loading did not find it. On success the current table
        // also gets the id, because it was built without one.
        if (!m_boardMachineId || m_boardMachineId->isEmpty()) {
            try {
                m_boardMachineId = ConnectionStatusHelper::getMachineIdFromIp(ip);
                if (m_table)
                    m_table->setMachineId(m_boardMachineId);
            } catch (const std::exception& error) {
                _showMessage(QStringLiteral("No se pudo obtener machineId: ") +
                                 ErrorInfo::screenTextOf(error),
                             Theme::error(), shortMessageMs);
                co_return;
            }
        }
        // The lookup may succeed and still return an empty id, so the value is checked a second
        // time.
        if (!m_boardMachineId || m_boardMachineId->isEmpty()) {
            _showMessage(QStringLiteral("MachineId no disponible para esta máquina"),
                         Theme::error(), shortMessageMs);
            co_return;
        }
        // One command at a time from this screen.
        m_clearButton->setEnabled(false);
        const CreditSendingResult result =
            co_await CreditSendingService::sendDiagSwitchOff(*m_boardMachineId, ip);
        // If the screen is gone, touching the button would use freed memory, so this returns
        // without doing anything.
        if (!self)
            co_return;
        m_clearButton->setEnabled(true);
        _showMessage(result.message, result.success ? Theme::success() : Theme::error(),
                     shortMessageMs);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // This catch also handles exceptions thrown before the button was disabled; enabling it
        // again there does no harm.
        m_clearButton->setEnabled(true);
        _showMessage(QStringLiteral("Error al limpiar errores: ") + ErrorInfo::screenTextOf(error),
                     Theme::error(), shortMessageMs);
    }
}

void MachineScreen::_refresh() {
    // The counter gives each new table its own object name, for example "tickets-2" after two
    // refreshes.
    ++m_refreshCounter;
    _newTicketTable();
    _showMessage(QStringLiteral("Transacciones refrescadas"), Theme::primary(), 1000);
}

void MachineScreen::_newTicketTable() {
    // A fresh table loads anew when it is shown.
    if (m_table) {
        // Hidden at once because deleteLater only deletes the table once control returns to the
        // event loop, and the new table goes into the same holder right away.
        m_table->hide();
        m_table->deleteLater();
    }
    m_table = new TicketTable({.isReport = false, .machineId = m_boardMachineId}, this);
    m_table->setObjectName(QStringLiteral("tickets-") + QString::number(m_refreshCounter));
    m_tableHolder->addWidget(m_table);
    // m_sidebar is still null during the first call from buildLeftColumn, and _orderTabs would
    // dereference it, so the tab chain is linked only after the sidebar exists.
    if (m_sidebar)
        _orderTabs();
}

void MachineScreen::selectPrize(qint64 winId) {
    if (m_table)
        m_table->selectPrize(winId);
}

void MachineScreen::_showMessage(const QString& text, const QColor& colour, int durationMs) {
    MessageBar::showMessage(this, text, colour, durationMs, MessageBar::Style::Floating);
}
