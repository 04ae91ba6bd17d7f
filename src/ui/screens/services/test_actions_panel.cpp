#include "ui/screens/services/test_actions_panel.h"

#include "core/controllers/credit_controller.h"
#include "core/controllers/win_controller.h"
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "ui/screens/services/services_card.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The controller registered for the run; a missing one is a failure to show.
template <typename Controller> Controller& registered(const char* name) {
    auto* controller = ServiceRegistry::find<Controller>();
    if (!controller)
        throw AppError(QString::fromLatin1(name) + QStringLiteral(" no registrado"));
    return *controller;
}

} // namespace

TestActionsPanel::TestActionsPanel(QWidget* parent)
    : QFrame(parent) {
    QVBoxLayout* column =
        ServicesCard::titled(this, "testActionsPanel", QStringLiteral("Acciones de Prueba"));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    _addAction(row, Icons::plus(Theme::onPrimary()),
               {"testCreditButton", QStringLiteral("Asignar Crédito"),
                QStringLiteral("Crédito asignado con ID: "),
                QStringLiteral("Error al asignar crédito: "), [] {
                    return registered<CreditController>("CreditController").assignCredit();
                }});
    _addAction(row, Icons::trophy(Theme::onPrimary()),
               {"testWinButton", QStringLiteral("Registrar Ganancia"),
                QStringLiteral("Ganancia registrada con ID: "),
                QStringLiteral("Error al registrar ganancia: "), [] {
                    return registered<WinController>("WinController").registerWin();
                }});
    column->addLayout(row);
}

void TestActionsPanel::_addAction(QHBoxLayout* row, const QIcon& icon, TestRow action) {
    auto* button =
        ServicesCard::actionButton(action.buttonName, action.label, icon, Theme::primary(), this);
    connect(button, &QPushButton::clicked, this,
            [this, action] { Async::fireAndForget(_run(action)); });
    row->addWidget(button, 1);
}

QCoro::Task<void> TestActionsPanel::_run(TestRow action) {
    QPointer<TestActionsPanel> self(this);
    QString message;
    bool stored = false;
    try {
        auto store = action.store();
        message = action.stored + QString::number(co_await std::move(store));
        stored = true;
    } catch (...) {
        message = action.failed + ErrorInfo::textOf(std::current_exception());
    }
    // If the panel is still shown.
    if (!self)
        co_return;
    emit messageRequested(message, stored ? Theme::success() : Theme::error(),
                          MessageBar::standardDurationMs);
}
