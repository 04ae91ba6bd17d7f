/*
 * Shows up to two rows for one machine: its first unfinished credit order with the rest still
 * owed, and its latest failed credit. refresh reads both from CreditSendingService and _redraw
 * shows only the rows that hold something, hiding the whole bar when neither does. Sending the
 * rest or retrying removes the row at once and adds an event to the shared bloc. Voiding asks for
 * a reason and then for administrator rights before its event goes out, and the void buttons show
 * only when administration is allowed.
 */
#include "ui/screens/machine/open_credit_bar.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/services/credit_sending_service.h"
#include "ui/theme/admin_gate.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

OpenCreditBar::OpenCreditBar(std::shared_ptr<CreditBloc> bloc, QWidget* parent)
    : QFrame(parent)
    , m_bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("openCreditBar"));
    setAccessibleName(QStringLiteral("Créditos por terminar"));
    QColor wash = Theme::warning();
    wash.setAlphaF(0.12);
    Theme::styleCard(this, wash, Theme::warning());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->addWidget(_buildRow(m_orderText, m_sendRest, m_voidRest, "openOrder"));
    column->addWidget(_buildRow(m_failedText, m_retry, m_voidCredit, "failedCredit"));
    // Each row is its label's parent, so the rows are reached through the labels _buildRow just
    // filled in.
    m_orderRow = m_orderText->parentWidget();
    m_failedRow = m_failedText->parentWidget();

    connect(m_sendRest, &QPushButton::clicked, this, [this] {
        if (!m_order)
            return;
        // The id is copied first because reset destroys the order, and the row goes before the
        // event so a second press finds nothing to send.
        const qint64 id = m_order->order.id;
        m_order.reset();
        _redraw();
        m_bloc->add(SendOrderRest{id});
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // Its own board is found from the credit's machine, not from here.
        if (!m_failed)
            return;
        // A credit without an id is retried as id 0.
        const qint64 id = m_failed->id.value_or(0);
        // Gone at once: a second press must not find it still offered.
        m_failed.reset();
        _redraw();
        m_bloc->add(RetryFailedCredit{id, QString()});
    });
    // Both voids run as coroutines, since each waits on a dialog.
    connect(m_voidRest, &QPushButton::clicked, this, [this] { Async::fireAndForget(_voidRest()); });
    connect(m_voidCredit, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_voidCredit()); });
    // Hidden until a refresh finds something owed.
    hide();
}

// The three widget pointers are set through the references; name prefixes their object names, so
// "openOrder" gives openOrderRow, openOrderText, openOrderSend and openOrderVoid. The text takes
// the stretch, so the buttons keep their own width.
QWidget* OpenCreditBar::_buildRow(QLabel*& text, QPushButton*& send, QPushButton*& cancel,
                                  const char* name) {
    auto* row = new QWidget(this);
    row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    text = new QLabel(row);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
    text->setFont(Theme::bodyFont(18, QFont::Bold));
    text->setWordWrap(true);
    Theme::setTextColour(text, Theme::warning().darker(150));
    layout->addWidget(text, 1);
    send = new QPushButton(row);
    send->setObjectName(QString::fromLatin1(name) + QStringLiteral("Send"));
    send->setAutoDefault(true);
    Theme::styleFilledButton(send, 18, Theme::primary());
    layout->addWidget(send);
    cancel = new QPushButton(row);
    cancel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Void"));
    cancel->setAutoDefault(true);
    Theme::styleTextButton(cancel, 16, Theme::error());
    layout->addWidget(cancel);
    return row;
}

std::vector<QWidget*> OpenCreditBar::tabChain() const {
    // A fixed order of four buttons, hidden ones included.
    return {m_sendRest, m_voidRest, m_retry, m_voidCredit};
}

void OpenCreditBar::refresh(const std::optional<QString>& machineId) {
    // Both are cleared first, so nothing from an earlier machine or read survives; a missing or
    // empty id leaves the bar hidden.
    m_order.reset();
    m_failed.reset();
    if (machineId && !machineId->isEmpty()) {
        const std::vector<CreditOrderProgress> orders =
            CreditSendingService::unfinishedOrders(*machineId);
        // Only the first unfinished order is offered.
        if (!orders.empty())
            m_order = orders.front();
        m_failed = CreditSendingService::latestFailedCredit(*machineId);
    }
    _redraw();
}

void OpenCreditBar::_redraw() {
    // Read on every redraw, so a change of access shows at the next refresh or press.
    const bool administrator = HiddenAccessController::allowsAdministration();
    m_orderRow->setVisible(m_order.has_value());
    if (m_order) {
        m_orderText->setText(
            m_order->remainderText() +
            QStringLiteral(" (orden #%1 del %2)")
                .arg(m_order->order.id)
                .arg(m_order->order.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        m_sendRest->setText(QStringLiteral("Enviar resto"));
        m_sendRest->setAccessibleName(QStringLiteral("Enviar resto"));
        m_voidRest->setText(QStringLiteral("Anular resto"));
        m_voidRest->setAccessibleName(QStringLiteral("Anular resto"));
        m_voidRest->setVisible(administrator);
    }
    m_failedRow->setVisible(m_failed.has_value());
    if (m_failed) {
        const QString amount = m_failed->amount.text();
        m_failedText->setText(
            QStringLiteral("Crédito fallido de %1 (#%2 del %3)")
                .arg(amount)
                .arg(m_failed->id.value_or(0))
                .arg(m_failed->createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        m_retry->setText(QStringLiteral("Reintentar ") + amount);
        m_retry->setAccessibleName(m_retry->text());
        m_voidCredit->setText(QStringLiteral("Anular"));
        m_voidCredit->setAccessibleName(QStringLiteral("Anular"));
        m_voidCredit->setVisible(administrator);
    }
    // The bar shows while either row does.
    setVisible(m_order || m_failed);
}

QCoro::Task<void> OpenCreditBar::_voidCredit() {
    if (!m_failed)
        co_return;
    const QPointer<OpenCreditBar> self(this);
    // Copied before the dialog, since a refresh or a retry press may replace or clear m_failed
    // while it is open.
    const Credit credit = *m_failed;
    const std::optional<QString> reason = co_await ConfirmDialog::askReason(
        this, QStringLiteral("Anular crédito fallido"),
        QStringLiteral("¿Anular el crédito fallido #%1 por %2? No se enviará más ni contará como "
                       "venta.")
            .arg(credit.id.value_or(0))
            .arg(credit.amount.text()),
        QStringLiteral("Cancelar"), QStringLiteral("Anular"), Theme::error());
    // A closed dialog gives no reason and stops here; administrator rights are checked after the
    // dialog, not only by the button's visibility.
    if (!self || !reason || !AdminGate::allowsOrSays(this))
        co_return;
    m_bloc->add(VoidFailedCredit{credit.id.value_or(0), *reason});
}

QCoro::Task<void> OpenCreditBar::_voidRest() {
    if (!m_order)
        co_return;
    const QPointer<OpenCreditBar> self(this);
    // Copied before the dialog for the same reason as in _voidCredit.
    const CreditOrderProgress order = *m_order;
    const std::optional<QString> reason = co_await ConfirmDialog::askReason(
        this, QStringLiteral("Anular resto"),
        QStringLiteral("¿Anular lo que falta de la orden #%1 (%2)? No se enviará.")
            .arg(order.order.id)
            .arg(order.remainderText()),
        QStringLiteral("Cancelar"), QStringLiteral("Anular resto"), Theme::error());
    // Cancelling, losing the bar or lacking administrator rights all stop before the void event is
    // added.
    if (!self || !reason || !AdminGate::allowsOrSays(this))
        co_return;
    m_bloc->add(VoidOrderRest{order.order.id, *reason});
}
