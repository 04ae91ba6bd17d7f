/*
 * Builds the start screen as one column holding the header, a title, a notice for an empty machine
 * list, and the machine strip. The constructor then fills all of them from stored settings through
 * _loadPrefs. The header's report signal leads through the ScreensController, and its logo taps
 * lead to the hidden access controller, with a context that opens its dialog and messages on this
 * screen. Digit shortcuts 1 to 9 open strip cards by position. Both services are looked up once
 * and checked for null at each use.
 */
#include "ui/screens/home_screen.h"

#include "core/controllers/hidden_access_context.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/console.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/home/home_header.h"
#include "ui/screens/home/machine_strip.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/access_code_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Dialog and messages of the access gesture, on this screen.
class ScreenAccessContext : public HiddenAccessContext {
public:
    // The screen is passed to the base and also kept as the parent of the dialogs and messages.
    explicit ScreenAccessContext(QWidget* screen)
        : HiddenAccessContext(screen)
        , m_screen(screen) {}

    void showPasswordDialog(std::function<void(const QString&)> entered,
                            std::function<void()> cancelled) override {
        // Both callbacks go to the dialog unchanged; this class reacts to neither.
        AccessCodeDialog::ask(m_screen, std::move(entered), std::move(cancelled));
    }

    void showMessage(const QString& text, bool success, int durationMs) override {
        // success selects the success colour, and anything else the error colour, in a floating
        // bar over the screen.
        MessageBar::showMessage(m_screen, text, success ? Theme::success() : Theme::error(),
                                durationMs, MessageBar::Style::Floating);
    }

private:
    QWidget* m_screen;
};

} // namespace

// Either lookup may yield null; _openReport and _onLogoTap check before use.
HomeScreen::HomeScreen(QWidget* parent)
    : QWidget(parent)
    , m_screens(ServiceRegistry::find<ScreensController>())
    , m_access(ServiceRegistry::find<HiddenAccessController>())
    , m_accessContext(new ScreenAccessContext(this)) {
    setObjectName(QStringLiteral("homeScreen"));
    setAccessibleName(QStringLiteral("Inicio"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HomeHeader(this);
    connect(m_header, &HomeHeader::reportRequested, this, &HomeScreen::_openReport);
    connect(m_header, &HomeHeader::logoTapped, this, &HomeScreen::_onLogoTap);
    column->addWidget(m_header);
    column->addSpacing(10);

    m_machinesTitle = new QLabel(QStringLiteral("MÁQUINAS"), this);
    m_machinesTitle->setObjectName(QStringLiteral("machinesTitle"));
    m_machinesTitle->setFont(Theme::titleFont(50));
    Theme::setTextColour(m_machinesTitle, Theme::primary());
    column->addWidget(m_machinesTitle);
    column->addSpacing(10);

    m_emptyNotice = new QLabel(QStringLiteral("No hay máquinas configuradas"), this);
    m_emptyNotice->setObjectName(QStringLiteral("noMachinesNotice"));
    m_emptyNotice->setFont(Theme::bodyFont(24));
    m_emptyNotice->setAlignment(Qt::AlignCenter);
    Theme::setTextColour(m_emptyNotice, Theme::hintText());
    // The notice takes the spare height when it is shown.
    column->addWidget(m_emptyNotice, 1);

    m_strip = new MachineStrip(this);
    column->addWidget(m_strip, 1);

    // Number keys open the card in that place, from anywhere on the screen.
    for (int position = 1; position <= 9; ++position) {
        // Digit key codes are consecutive, so position 1 gives Key_1 and position 9 gives Key_9.
        // The widget-with-children context fires them only while focus is inside this screen.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_0 + position), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, position] { m_strip->openCard(position); });
    }

    // This runs last because it fills m_header and m_strip, which must already exist.
    _loadPrefs();
}

bool HomeScreen::stripOverflows() const {
    return m_strip->overflows();
}

void HomeScreen::_loadPrefs() {
    std::optional<QString> bankName;
    std::optional<QString> branchName;
    std::optional<QString> agencyCode;
    std::optional<QString> logoPath;
    std::vector<Machine> machines;
    // The settings are read in order. A throw keeps whatever was read before it and leaves the
    // rest empty. A failure on the logo path, for example, still shows the bank, branch and code.
    try {
        bankName = SettingsHandler::getBankName();
        branchName = SettingsHandler::getBranchName();
        agencyCode = SettingsHandler::getAgenciaId();
        logoPath = SettingsHandler::getLogoPath();
        machines = SettingsHandler::getMachines();
    } catch (const std::exception& error) {
        // Placeholders for whatever was not read, and no machines.
        Console::print(QStringLiteral("Error al cargar preferencias: ") +
                       ErrorInfo::screenTextOf(error));
        machines.clear();
    }
    m_header->showAgency(bankName, agencyCode, branchName);
    // A missing or unreadable file shows the placeholder; the stored path stays.
    m_header->showLogo(logoPath);
    _showMachines(std::move(machines));
}

// The title and the notice swap on emptiness. The strip receives the list in either case.
void HomeScreen::_showMachines(std::vector<Machine> machines) {
    const bool empty = machines.empty();
    m_machinesTitle->setVisible(!empty);
    m_emptyNotice->setVisible(empty);
    m_strip->setMachines(std::move(machines));
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ready for the keyboard: the strip's card, else the report.
    if (isAncestorOf(QApplication::focusWidget()) || m_strip->focusTabStop())
        return;
    m_header->reportButton()->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::_openReport() {
    // Without a controller, the report request does nothing.
    if (m_screens)
        m_screens->changeScreen(ScreenTypes::report);
}

void HomeScreen::_onLogoTap() {
    // A missing controller is raised as an error so that it is logged like a failure of onLogoTap
    // itself. Nothing thrown leaves the slot.
    try {
        if (!m_access)
            throw std::runtime_error("HiddenAccessController no registrado");
        m_access->onLogoTap(m_accessContext);
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error en onLogoTap: ") + ErrorInfo::textOf(error));
    }
}
