/*
 * Builds and sizes the program's window: a stacked layout holding one content widget, swapped
 * whole by setContent, plus a clock-block overlay when a clock guard is registered. The size
 * persists across runs through the settings store. prepareWindow reads it through _fitScreen, and
 * placement turns it into a centred frame or a maximised state. closeEvent saves whatever
 * chosenSize derives from the size left on screen. The two dialogs share one look, but the repair
 * one waits for the first frame and blocks, while the database one opens without blocking.
 */
#include "app/my_app.h"

#include "core/platform/console.h"
#include "core/services/clock_guard_service.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/root_screen.h"
#include "ui/theme/icons.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/clock_block_overlay.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>

MyApp::MyApp(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("myApp"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    PageNavigator::markHost(this, m_layout);
    setContent(new RootScreen());
    // Without a registered clock guard there is no overlay.
    if (auto* guard = ClockGuardService::to())
        new ClockBlockOverlay(guard, this);
}

QString MyApp::title() {
    return RootScreen::title();
}

QSize MyApp::minimumWindowSize() {
    return {1024, 768};
}

void MyApp::prepareWindow() {
    setWindowTitle(title());
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    _fitScreen();
    show();
    activateWindow();
    raise();
}

namespace {

// Less than this short of the screen still counts as filling it (a window
// manager's frame and title take some).
constexpr int fillingSlack = 80;

QRect availableArea(const QWidget* window) {
    QScreen* where = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return where ? where->availableGeometry() : QRect(QPoint(), MyApp::minimumWindowSize());
}

} // namespace

MyApp::Placement MyApp::placement(const QRect& available, const std::optional<QSize>& chosen) {
    // Never more than the screen: a 1366 × 768 screen with a taskbar is not 768 high.
    const QSize least = minimumWindowSize().boundedTo(available.size());
    // No saved size means the whole free area, flagged maximised.
    if (!chosen)
        return {available, true};
    // Example with available 1366 × 728, which gives least 1024 × 728. A chosen 800 × 600 grows to
    // 1024 × 728, and a chosen 2000 × 500 becomes 1366 × 728. Either frame is centred on the free
    // area.
    QRect frame(QPoint(), chosen->expandedTo(least).boundedTo(available.size()));
    frame.moveCenter(available.center());
    return {frame, false};
}

std::optional<QSize> MyApp::chosenSize(const QSize& shown, Qt::WindowStates states,
                                       const QRect& available) {
    // A maximised or full-screen window saves no size, so the next start maximises again.
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return std::nullopt;
    // Both sides must be near the screen. With available 1920 × 1040, 1850 × 1000 fills (1850 >
    // 1840, 1000 > 960) and saves nothing, while 1850 × 900 fails the height test and is saved.
    const bool filling = shown.width() > available.width() - fillingSlack &&
                         shown.height() > available.height() - fillingSlack;
    return filling ? std::nullopt : std::optional(shown);
}

void MyApp::_fitScreen() {
    const QRect available = availableArea(this);
    setMinimumSize(minimumWindowSize().boundedTo(available.size()));
    std::optional<QSize> chosen;
    try {
        chosen = SettingsHandler::getWindowSize();
    } catch (const std::exception&) {
        // Unreadable settings: the screen's size.
    }
    const Placement place = placement(available, chosen);
    // Without a window manager (a kiosk) nothing maximises the window: it
    // takes the screen's size itself.
    setGeometry(place.geometry);
    setWindowState(place.maximised ? Qt::WindowMaximized : Qt::WindowNoState);
}

void MyApp::_rememberSize() {
    // The normal geometry measures a maximised window by its restored size, though chosenSize
    // still drops it because the state is maximised.
    const QSize shown = normalGeometry().isValid() ? normalGeometry().size() : size();
    try {
        SettingsHandler::setWindowSize(chosenSize(shown, windowState(), availableArea(this)));
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al guardar el tamaño de la ventana: ") +
                       QString::fromUtf8(error.what()));
    }
}

void MyApp::closeEvent(QCloseEvent* event) {
    _rememberSize();
    QWidget::closeEvent(event);
}

void MyApp::setContent(QWidget* content) {
    // The old content leaves the layout at once but is deleted later, so a call made from inside
    // one of its own slots does not destroy it mid-run.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_layout->insertWidget(0, content);
    // Needed because inserting into a non-empty stacked layout does not switch the current widget.
    m_layout->setCurrentWidget(content);
}

void MyApp::showRepairMessageWhenReady(const QString& message) {
    // The guarded pointer lets the delayed lambdas notice a window deleted meanwhile. The outer
    // timer uses this as context, so it is dropped along with the window.
    QPointer<MyApp> self(this);
    // Zero-delay first: runs once the first frame is out; then the second.
    QTimer::singleShot(0, this, [self, message] {
        QTimer::singleShot(1000, self, [self, message] {
            if (!self)
                return;
            const QString title = QStringLiteral("Configuración reparada");
            // The title inside the dialog as well: not every window shows a title bar.
            QMessageBox box(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, self);
            box.setObjectName(QStringLiteral("repairDialog"));
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(message);
            Theme::styleMessageBox(&box);
            box.setIconPixmap(Icons::healing(Theme::warning()).pixmap(40, 40));
            box.addButton(QStringLiteral("Entendido"), QMessageBox::AcceptRole);
            box.exec();
        });
    });
}

void MyApp::showDatabaseDamaged(const QString& message) {
    const QString title = QStringLiteral("Base de datos dañada");
    // Same look as the repair dialog; opened without a loop of its own.
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("databaseDamagedDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    Theme::styleMessageBox(box);
    box->setIconPixmap(Icons::warning(Theme::error()).pixmap(40, 40));
    box->addButton(QStringLiteral("Entendido"), QMessageBox::AcceptRole);
    box->open();
}
