#include "app/my_app.h"

#include "core/services/clock_guard_service.h"
#include "ui/screens/root_screen.h"
#include "ui/theme/icons.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/clock_block_overlay.h"

#include <QMessageBox>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

MyApp::MyApp(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("myApp"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    PageNavigator::markHost(this, m_layout);
    setContent(new RootScreen());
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
    setWindowState(Qt::WindowNoState);
    setMinimumSize(minimumWindowSize());
    show();
    activateWindow();
    raise();
}

void MyApp::setContent(QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_layout->insertWidget(0, content);
    m_layout->setCurrentWidget(content);
}

void MyApp::showRepairMessageWhenReady(const QString& message) {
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
