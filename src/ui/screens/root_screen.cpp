/*
 * Builds the program's single top-level frame: a primary-coloured top bar, a prize notice band, a
 * gradient body that holds exactly one screen, and a bottom bar with a clock. The screen shown
 * follows the ScreensController's current screen: each change destroys the old screen widget and
 * builds a fresh one. The two administrative bar buttons show only while hidden access is enabled
 * and their own screen isn't current. The three controllers come from the service registry and may
 * be null, so every use checks them first. A window event filter puts the window back into full
 * screen whenever it returns from minimized.
 */
#include "ui/screens/root_screen.h"

#include "core/controllers/hidden_access_controller.h"
#include "core/controllers/machine_controller.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/service_registry.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/machine_screen.h"
#include "ui/screens/report_screen.h"
#include "ui/screens/services_status_screen.h"
#include "ui/screens/settings_screen.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/prize_notice_band.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// Fixed pixel sizes: the two bar heights, the margin around the current screen inside the body,
// and the square size of each bar icon button.
constexpr int topBarHeight = 70;
constexpr int bottomBarHeight = 50;
constexpr int bodyMargin = 30;
constexpr int barButtonSize = 40;

// The body's backdrop: white at the top fading to a tint of the primary colour.
class GradientBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor tint = Theme::primary();
        tint.setAlphaF(0.1);
        // The bottom stop is the tint's alpha-blend over white, worked per channel as 1 − a·(1 −
        // c); with a = 0.1, a channel of 0.2 gives 1 − 0.1 × 0.8 = 0.92, so the result is opaque.
        gradient.setColorAt(0, Theme::surface());
        // The tint over white, so the bottom never shows what lies behind.
        gradient.setColorAt(1, QColor::fromRgbF(1 - tint.alphaF() * (1 - tint.redF()),
                                                1 - tint.alphaF() * (1 - tint.greenF()),
                                                1 - tint.alphaF() * (1 - tint.blueF())));
        painter.fillRect(rect(), gradient);
    }
};

// Builds one square icon button for the top bar; translucent is handed to the theme and is true
// only for the two administrative buttons. NoFocus keeps clicks from pulling keyboard focus away
// from the current screen.
QPushButton* barButton(const QString& name, const QIcon& icon, const QString& tip, bool translucent,
                       QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setToolTip(tip);
    // Icon only: the tip is what screen readers and UI automation go by.
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    Theme::styleBarIconButton(button, barButtonSize, translucent);
    return button;
}

} // namespace

QString RootScreen::title() {
    return QStringLiteral("Veltrana POS " VELTRANA_VERSION);
}

// Construction order matters: the top bar must exist before _updateAdminButtons touches its
// buttons, m_body and m_bodyLayout before _showCurrentScreen adds a screen, and the bottom bar's
// clock label before _updateTime writes to it.
RootScreen::RootScreen(QWidget* parent)
    : QWidget(parent)
    , m_screens(ServiceRegistry::find<ScreensController>())
    , m_access(ServiceRegistry::find<HiddenAccessController>())
    , m_machines(ServiceRegistry::find<MachineController>()) {
    setObjectName(QStringLiteral("rootScreen"));
    setAccessibleName(RootScreen::title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildTopBar());
    // Above the screen, never over it: nothing of the screen is covered.
    m_notices = new PrizeNoticeBand(this);
    connect(m_notices, &PrizeNoticeBand::prizeChosen, this, &RootScreen::openPrize);
    // Choosing the machines in the notice band goes to the home screen; with no ScreensController
    // this does nothing.
    connect(m_notices, &PrizeNoticeBand::machinesChosen, this, [this] {
        if (m_screens)
            m_screens->changeScreen(ScreenTypes::home);
    });
    layout->addWidget(m_notices);
    // F2 opens the newest prize notice from anywhere in the window, not just when the band has
    // focus.
    auto* newestPrize = new QShortcut(QKeySequence(Qt::Key_F2), this);
    newestPrize->setContext(Qt::WindowShortcut);
    connect(newestPrize, &QShortcut::activated, m_notices, &PrizeNoticeBand::openNewest);
    m_body = new GradientBody(this);
    m_body->setObjectName(QStringLiteral("screenBody"));
    MessageBar::markHost(m_body);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(bodyMargin, bodyMargin, bodyMargin, bodyMargin);
    // The stretch factor of 1 gives the body all height left over by the two fixed-height bars and
    // the band.
    layout->addWidget(m_body, 1);
    layout->addWidget(buildBottomBar());

    // A change of screen both rebuilds the body and re-evaluates the admin buttons, since each
    // button hides while its own screen is current.
    if (m_screens)
        connect(m_screens, &ScreensController::currentScreenChanged, this, [this] {
            _showCurrentScreen();
            _updateAdminButtons();
        });
    if (m_access)
        connect(m_access, &HiddenAccessController::hiddenAccessEnabledChanged, this,
                &RootScreen::_updateAdminButtons);
    // Shows the initial screen and button state right away instead of waiting for the first change
    // signal.
    _showCurrentScreen();
    _updateAdminButtons();

    _updateTime();
    // Ticks every second; _updateTime only touches the label when the formatted minute-level text
    // actually differs.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &RootScreen::_updateTime);
    m_timer.start();
}

// The filter was installed on the window, not on this widget, so it is removed here; the QPointer
// is null if the window is already gone.
RootScreen::~RootScreen() {
    m_timer.stop();
    if (m_listenedWindow)
        m_listenedWindow->removeEventFilter(this);
}

QWidget* RootScreen::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(topBarHeight);
    Theme::fillBackground(bar, Theme::primary());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    auto* title = new QLabel(RootScreen::title(), bar);
    title->setObjectName(QStringLiteral("shellTitle"));
    title->setFont(Theme::titleFont(50));
    Theme::setTextColour(title, Theme::onPrimary());
    row->addWidget(title);
    row->addStretch();

    m_settingsButton =
        barButton(QStringLiteral("settingsButton"), Icons::settings(Theme::onPrimary()),
                  QStringLiteral("Configuración"), true, bar);
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] {
        if (m_screens)
            m_screens->changeScreen(ScreenTypes::settings);
    });
    row->addWidget(m_settingsButton);
    row->addSpacing(10);

    m_servicesButton =
        barButton(QStringLiteral("servicesButton"), Icons::services(Theme::onPrimary()),
                  QStringLiteral("Estado de Servicios"), true, bar);
    connect(m_servicesButton, &QAbstractButton::clicked, this, [this] {
        if (m_screens)
            m_screens->changeScreen(ScreenTypes::services);
    });
    row->addWidget(m_servicesButton);
    row->addSpacing(10);

    auto* minimize =
        barButton(QStringLiteral("minimizeButton"), Icons::minimize(Theme::onPrimary()),
                  QStringLiteral("Minimizar"), false, bar);
    connect(minimize, &QAbstractButton::clicked, this, &RootScreen::_minimize);
    row->addWidget(minimize);
    row->addSpacing(10);

    auto* close = barButton(QStringLiteral("closeButton"), Icons::close(Theme::onPrimary()),
                            QStringLiteral("Cerrar"), false, bar);
    // Closes the whole top-level window, not only this widget.
    connect(close, &QAbstractButton::clicked, this, [this] { window()->close(); });
    row->addWidget(close);
    return bar;
}

QWidget* RootScreen::buildBottomBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(bottomBarHeight);
    Theme::fillBackground(bar, Theme::primary());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);

    auto* name = new QLabel(RootScreen::title(), bar);
    name->setObjectName(QStringLiteral("bottomBarTitle"));
    name->setFont(Theme::bodyFont(20));
    Theme::setTextColour(name, Theme::onPrimaryFaded());
    row->addWidget(name);
    row->addStretch();

    m_clockLabel = new QLabel(bar);
    m_clockLabel->setObjectName(QStringLiteral("clockLabel"));
    m_clockLabel->setFont(Theme::bodyFont(20));
    Theme::setTextColour(m_clockLabel, Theme::onPrimary());
    row->addWidget(m_clockLabel);
    return bar;
}

// Replaces the body's screen: the old one is hidden and scheduled for deletion, then a new one for
// the controller's current screen is built and added. m_screen is a QPointer, so it reads null
// once a deleted screen is actually destroyed.
void RootScreen::_showCurrentScreen() {
    if (m_screen) {
        // Keys must not go on reaching a screen that is gone; the new one
        // takes the focus when it shows.
        if (QWidget* focused = QApplication::focusWidget(); m_screen->isAncestorOf(focused))
            focused->clearFocus();
        // Deleted later: the old screen may be running the click that asked for the change.
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = _getScreen();
    m_bodyLayout->addWidget(m_screen);
}

// Builds, but does not show, the widget for the controller's current screen, falling back to home
// with a console error when no ScreensController is registered. Each screen is parented to the
// body.
QWidget* RootScreen::_getScreen() {
    ScreenTypes screen = ScreenTypes::home;
    if (m_screens)
        screen = m_screens->currentScreen();
    else
        Console::print(
            QStringLiteral("Error al obtener pantalla: ScreensController no registrado"));

    QWidget* built = nullptr;
    switch (screen) {
    case ScreenTypes::home:
        built = new HomeScreen(m_body);
        break;
    case ScreenTypes::report:
        built = new ReportScreen(m_body);
        break;
    case ScreenTypes::machine:
        built = new MachineScreen(m_body);
        break;
    case ScreenTypes::settings:
        built = new SettingsScreen(m_body);
        break;
    case ScreenTypes::services:
        built = new ServicesStatusScreen(m_body);
        break;
    }
    // Tags the widget with its screen type as an int property, so other code can tell which screen
    // is shown.
    built->setProperty("screenType", static_cast<int>(screen));
    return built;
}

// Opens the given machine's screen and selects the win with that id. It does nothing unless both
// the screen and machine controllers exist.
void RootScreen::openPrize(const Machine& machine, qint64 winId) {
    if (!m_screens || !m_machines)
        return;
    auto* shown = qobject_cast<MachineScreen*>(m_screen.data());
    // It counts as the same machine only if the current screen is the machine screen and the
    // widget shown is a MachineScreen for an equal machine; then no rebuild happens and only the
    // prize is selected.
    const bool sameMachine =
        shown && m_screens->currentScreen() == ScreenTypes::machine && shown->machine() == machine;
    if (!sameMachine) {
        m_machines->setSelectedMachine(machine);
        // Another machine's screen is built anew for this one.
        if (m_screens->currentScreen() == ScreenTypes::machine)
            _showCurrentScreen();
        else
            m_screens->changeScreen(ScreenTypes::machine);
        // Re-read after the switch; if the body doesn't hold a MachineScreen at this point, no
        // prize is selected.
        shown = qobject_cast<MachineScreen*>(m_screen.data());
    }
    if (shown)
        shown->selectPrize(winId);
}

void RootScreen::_updateAdminButtons() {
    // With no access controller the buttons count as disabled; with no screens controller the
    // current screen is taken as home.
    const bool enabled = m_access && m_access->isHiddenAccessEnabled();
    const ScreenTypes screen = m_screens ? m_screens->currentScreen() : ScreenTypes::home;
    m_settingsButton->setVisible(enabled && screen != ScreenTypes::settings);
    m_servicesButton->setVisible(enabled && screen != ScreenTypes::services);
}

void RootScreen::_updateTime() {
    // Formatters created later without a locale of their own follow this one.
    const QLocale locale(QStringLiteral("es_DO"));
    QLocale::setDefault(locale);
    const QString text =
        locale.toString(Clock::now(), QStringLiteral("ddd • MMM d • h:mm ap")).toUpper();
    // The format has minutes as its finest unit, so the label text changes about once a minute
    // even though this runs every second.
    if (text == m_formattedTime)
        return;
    m_formattedTime = text;
    m_clockLabel->setText(text);
}

// A full-screen window is first returned to normal, then minimized; the event filter later brings
// it back to full screen on restore.
void RootScreen::_minimize() {
    QWidget* frame = window();
    if (frame->isFullScreen())
        frame->showNormal();
    frame->showMinimized();
}

// The filter is installed once, on the first show, because window() only names the real top-level
// window once this widget sits inside it.
void RootScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Listen to the window for its return from minimized.
    if (!m_listenedWindow) {
        m_listenedWindow = window();
        m_listenedWindow->installEventFilter(this);
    }
}

bool RootScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listenedWindow && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Restored means the old state had the minimized flag and the current state no longer
        // does; other state changes, such as entering full screen, are ignored.
        const bool restored = (change->oldState() & Qt::WindowMinimized) &&
                              !(m_listenedWindow->windowState() & Qt::WindowMinimized);
        if (restored) {
            // After the state change has settled.
            QTimer::singleShot(0, m_listenedWindow, [frame = m_listenedWindow] {
                if (frame)
                    frame->showFullScreen();
            });
        }
    }
    // Always passes the event on; the filter only watches and never consumes it.
    return QWidget::eventFilter(watched, event);
}
