/*
 * Builds the test-actions card. It holds two buttons that each create a test row through a
 * registered controller, and a cleanup button that deletes those rows. A click starts a coroutine
 * that first awaits a confirmation dialog and then awaits the store or delete task. It ends by
 * emitting messageRequested with a success or error colour. A QPointer taken at entry is checked
 * after every await, because the panel may be destroyed while the dialog or the task is pending;
 * in that case nothing is emitted. Each TestRow carries all the texts and the store callback for
 * one button.
 */
#include "ui/screens/services/test_actions_panel.h"

#include "core/controllers/credit_controller.h"
#include "core/controllers/win_controller.h"
#include "core/models/money.h"
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/services/test_data_cleanup_service.h"
#include "ui/screens/services/services_card.h"
#include "ui/theme/confirm_dialog.h"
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
    // find returns a pointer, and null means no Controller was registered. The AppError thrown
    // here reaches the catch in _run, so the user sees the failure text followed by the
    // controller's name.
    auto* controller = ServiceRegistry::find<Controller>();
    if (!controller)
        throw AppError(QString::fromLatin1(name) + QStringLiteral(" no registrado"));
    return *controller;
}

// %1 is the item with its amount, for example "un crédito de prueba de " followed by the test
// amount's text, and %2 is TestRowController::testMachineId.
QString testRowQuestion(const QString& what) {
    return QStringLiteral("Se creará %1 para la máquina de prueba %2.\n\nQueda marcado como "
                          "prueba: no se sube a la nube ni cuenta en reportes, estadísticas ni "
                          "cierres de caja. \"Borrar Pruebas\" lo elimina.")
        .arg(what, TestRowController::testMachineId);
}

} // namespace

TestActionsPanel::TestActionsPanel(QWidget* parent)
    : QFrame(parent) {
    QVBoxLayout* column =
        ServicesCard::titled(this, "testActionsPanel", QStringLiteral("Acciones de Prueba"));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    // The question text is built once, here, but the lambda looks the controller up at every
    // press, so a controller registered after this panel was built is still found.
    _addAction(row, Icons::plus(Theme::onPrimary()),
               {"testCreditButton", QStringLiteral("Asignar Crédito"),
                testRowQuestion(QStringLiteral("un crédito de prueba de ") +
                                CreditController::testAmount.text()),
                QStringLiteral("Crédito asignado con ID: "),
                QStringLiteral("Error al asignar crédito: "), [] {
                    return registered<CreditController>("CreditController").assignCredit();
                }});
    _addAction(row, Icons::trophy(Theme::onPrimary()),
               {"testWinButton", QStringLiteral("Registrar Ganancia"),
                testRowQuestion(QStringLiteral("un premio de prueba de ") +
                                WinController::testAmount.text()),
                QStringLiteral("Ganancia registrada con ID: "),
                QStringLiteral("Error al registrar ganancia: "), [] {
                    return registered<WinController>("WinController").registerWin();
                }});
    auto* cleanup =
        ServicesCard::actionButton("deleteTestRowsButton", QStringLiteral("Borrar Pruebas"),
                                   Icons::deleteOutline(Theme::onPrimary()), Theme::error(), this);
    // Cleanup is not a TestRow: it has its own confirmation, reports counts instead of an id, and
    // uses the error colour.
    connect(cleanup, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_deleteTestRows()); });
    row->addWidget(cleanup, 1);
    column->addLayout(row);
}

void TestActionsPanel::_addAction(QHBoxLayout* row, const QIcon& icon, TestRow action) {
    auto* button =
        ServicesCard::actionButton(action.buttonName, action.label, icon, Theme::primary(), this);
    // The action is captured by value, so every press runs _run with its own copy of the texts and
    // of the store callback.
    connect(button, &QPushButton::clicked, this,
            [this, action] { Async::fireAndForget(_run(action)); });
    row->addWidget(button, 1);
}

QCoro::Task<void> TestActionsPanel::_run(TestRow action) {
    const QPointer<TestActionsPanel> self(this);
    // "Cancelar" is the no answer and "Crear" the yes answer; the default is the no button.
    auto ask = ConfirmDialog::ask(this, action.label, action.question, QStringLiteral("Cancelar"),
                                  QStringLiteral("Crear"), Theme::primary(),
                                  ConfirmDialog::DefaultButton::no);
    // Only an explicit true goes on. A dialog closed without a choice (nullopt), a false answer
    // and a destroyed panel all end silently.
    const std::optional<bool> answer = co_await std::move(ask);
    if (!self || answer != true)
        co_return;
    QString message;
    bool stored = false;
    try {
        // store() is called inside the try, so both a throw from the lookup (no controller) and a
        // failure while awaiting the id end in the catch.
        auto store = action.store();
        message = action.stored + QString::number(co_await std::move(store));
        stored = true;
    } catch (...) {
        // catch(...) accepts any exception type; screenTextOf turns the current exception into the
        // text appended to the failure prefix.
        message = action.failed + ErrorInfo::screenTextOf(std::current_exception());
    }
    // If the panel is still shown.
    if (!self)
        co_return;
    // The colour follows whether an id came back. For example, an id of 42 shows "Crédito asignado
    // con ID: 42" in the success colour.
    emit messageRequested(message, stored ? Theme::success() : Theme::error(),
                          MessageBar::standardDurationMs);
}

QCoro::Task<void> TestActionsPanel::_deleteTestRows() {
    const QPointer<TestActionsPanel> self(this);
    // Same flow as _run, but "Borrar" is the yes answer and the confirm button is drawn in the
    // error colour.
    auto ask = ConfirmDialog::ask(
        this, QStringLiteral("Borrar Pruebas"),
        QStringLiteral("Se borrarán de esta PC los créditos y premios creados con \"Asignar "
                       "Crédito\" y \"Registrar Ganancia\". Las transacciones reales no se "
                       "tocan."),
        QStringLiteral("Cancelar"), QStringLiteral("Borrar"), Theme::error(),
        ConfirmDialog::DefaultButton::no);
    const std::optional<bool> answer = co_await std::move(ask);
    if (!self || answer != true)
        co_return;
    QString message;
    bool deleted = false;
    try {
        auto deleting = TestDataCleanupService::deleteTestRows();
        // The task yields the credit count and then the win count, unpacked by a structured
        // binding. For example, 3 and 1 give "Se borraron 3 créditos y 1 premios de prueba."
        const auto [credits, wins] = co_await std::move(deleting);
        message = QStringLiteral("Se borraron %1 créditos y %2 premios de prueba.")
                      .arg(credits)
                      .arg(wins);
        deleted = true;
    } catch (...) {
        message = QStringLiteral("Error al borrar las pruebas: ") +
                  ErrorInfo::screenTextOf(std::current_exception());
    }
    // If the panel is still shown.
    if (!self)
        co_return;
    emit messageRequested(message, deleted ? Theme::success() : Theme::error(),
                          MessageBar::standardDurationMs);
}
