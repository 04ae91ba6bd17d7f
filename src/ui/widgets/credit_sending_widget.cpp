#include "ui/widgets/credit_sending_widget.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/controllers/hidden_access_controller.h"
#include "core/models/credit_option.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/utils/amount_input.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/scroll_safe_combo_box.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_list_model.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int listHeight = 200;
constexpr int sentMessageMs = 3000;
const QColor grey(0x9E, 0x9E, 0x9E);

QString text(const Json& row, const char* key) {
    if (!row.is_object() || !row.contains(key))
        return {};
    const Json& value = row.at(key);
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_null())
        return {};
    return fromStd(value.dump());
}

QColor tint(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

int largestCreditButton() {
    int largest = 0;
    for (const CreditOption& option : currentCreditOptions())
        largest = std::max(largest, option.realValue);
    return largest;
}

QLabel* fieldLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setFont(Theme::bodyFont(14));
    Theme::setTextColour(label, QColor(0x61, 0x61, 0x61));
    return label;
}

// Enter or space on a cell acts like a click on it.
class KeyActivation : public QObject {
public:
    KeyActivation(QTableView* view, std::function<void(const QModelIndex&)> act)
        : QObject(view)
        , m_view(view)
        , m_act(std::move(act)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                m_act(m_view->currentIndex());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_view;
    std::function<void(const QModelIndex&)> m_act;
};

} // namespace

CreditSendingWidget::CreditSendingWidget(int port, QWidget* parent)
    : QFrame(parent)
    , m_bloc(ServiceRegistry::make<CreditBloc>())
    , m_port(port) {
    setObjectName(QStringLiteral("creditSendingWidget"));
    setAccessibleName(QStringLiteral("Envío de Créditos"));
    Theme::styleCard(this, Qt::white, QColor(0xE0, 0xE0, 0xE0));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("creditPanelTitle"));
    m_title->setFont(Theme::bodyFont(20, QFont::Bold));
    column->addWidget(m_title);
    column->addWidget(buildForm());
    column->addWidget(buildStatusCard());
    column->addWidget(buildListArea());
    _updateTitle();

    {
        connect(m_bloc.get(), &BlocBase::stateChanged, this, &CreditSendingWidget::_onStateChanged);
        m_bloc->add(GetCreditSendingStats{});
    }
    _redraw();
    Async::fireAndForget(_loadKeepAlives());
}

QWidget* CreditSendingWidget::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Enviar Créditos"), form);
    heading->setFont(Theme::bodyFont(16, QFont::Bold));
    column->addWidget(heading);

    // Captions above the fields, the amount's validation text below it.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);

    auto* destinationLabel = fieldLabel(QStringLiteral("Destino"), form);
    grid->addWidget(destinationLabel, 0, 0);
    m_destination = new ScrollSafeComboBox(form);
    m_destination->setObjectName(QStringLiteral("creditDestination"));
    m_destination->setAccessibleName(QStringLiteral("Destino"));
    m_destination->setFont(Theme::bodyFont(16));
    m_destination->setMinimumHeight(40);
    destinationLabel->setBuddy(m_destination);
    connect(m_destination, &QComboBox::activated, this, &CreditSendingWidget::_chooseDestination);
    grid->addWidget(m_destination, 1, 0);

    auto* amountLabel = fieldLabel(QStringLiteral("Monto"), form);
    grid->addWidget(amountLabel, 0, 1);
    auto* amountRow = new QHBoxLayout();
    amountRow->setSpacing(4);
    auto* prefix = new QLabel(QStringLiteral("$"), form);
    prefix->setFont(Theme::bodyFont(18, QFont::Bold));
    amountRow->addWidget(prefix);
    m_amount = new QLineEdit(form);
    m_amount->setObjectName(QStringLiteral("creditAmount"));
    m_amount->setAccessibleName(QStringLiteral("Monto"));
    m_amount->setPlaceholderText(QStringLiteral("Monto"));
    m_amount->setFont(Theme::bodyFont(16));
    m_amount->setMinimumHeight(40);
    // No filter on keystrokes: a character dropped silently would send
    // another amount ("12,5" as 125). The whole text is checked on "Enviar".
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountLabel->setBuddy(m_amount);
    connect(m_amount, &QLineEdit::returnPressed, this, &CreditSendingWidget::_sendCredits);
    amountRow->addWidget(m_amount, 1);
    grid->addLayout(amountRow, 1, 1);
    m_amountError = new QLabel(form);
    m_amountError->setObjectName(QStringLiteral("creditAmountError"));
    m_amountError->setFont(Theme::bodyFont(13));
    Theme::setTextColour(m_amountError, Theme::error());
    m_amountError->hide();
    grid->addWidget(m_amountError, 2, 1);

    auto* send = new QPushButton(QStringLiteral("Enviar"), form);
    send->setObjectName(QStringLiteral("creditSend"));
    send->setIcon(Icons::send(Qt::white));
    Theme::stylePrimaryButton(send, 16);
    connect(send, &QPushButton::clicked, this, &CreditSendingWidget::_sendCredits);
    grid->addWidget(send, 1, 2);

    // The drop-down twice as wide as the amount.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return form;
}

QWidget* CreditSendingWidget::buildStatusCard() {
    m_statusCard = new QFrame(this);
    m_statusCard->setObjectName(QStringLiteral("creditStatusCard"));
    auto* row = new QHBoxLayout(m_statusCard);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_statusBusy = new BusyIndicator(28, Theme::info(), m_statusCard);
    row->addWidget(m_statusBusy, 0, Qt::AlignTop);
    m_statusIcon = new QLabel(m_statusCard);
    row->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    m_statusTitle = new QLabel(m_statusCard);
    m_statusTitle->setObjectName(QStringLiteral("creditStatusTitle"));
    m_statusTitle->setFont(Theme::bodyFont(17, QFont::Bold));
    texts->addWidget(m_statusTitle);
    m_statusMessage = new QLabel(m_statusCard);
    m_statusMessage->setObjectName(QStringLiteral("creditStatusMessage"));
    m_statusMessage->setFont(Theme::bodyFont(14));
    m_statusMessage->setWordWrap(true);
    texts->addWidget(m_statusMessage);
    m_statusId = new QLabel(m_statusCard);
    m_statusId->setObjectName(QStringLiteral("creditStatusId"));
    m_statusId->setFont(Theme::bodyFont(14));
    texts->addWidget(m_statusId);
    row->addLayout(texts, 1);
    return m_statusCard;
}

QWidget* CreditSendingWidget::buildListArea() {
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* buttons = new QHBoxLayout();
    auto* pending = new QPushButton(QStringLiteral("Pendientes"), area);
    pending->setObjectName(QStringLiteral("creditPendingButton"));
    pending->setIcon(Icons::pending(Qt::white));
    Theme::styleFilledButton(pending, 15, Theme::warning());
    connect(pending, &QPushButton::clicked, this, [this] { m_bloc->add(GetPendingCredits{}); });
    buttons->addWidget(pending);
    auto* failed = new QPushButton(QStringLiteral("Fallidos"), area);
    failed->setObjectName(QStringLiteral("creditFailedButton"));
    failed->setIcon(Icons::errorCircle(Qt::white));
    Theme::styleFilledButton(failed, 15, Theme::error());
    connect(failed, &QPushButton::clicked, this, [this] { m_bloc->add(GetFailedCredits{}); });
    buttons->addWidget(failed);
    auto* unconfirmed = new QPushButton(QStringLiteral("Sin confirmar"), area);
    unconfirmed->setObjectName(QStringLiteral("creditUnconfirmedButton"));
    unconfirmed->setIcon(Icons::warning(Qt::white));
    Theme::styleFilledButton(unconfirmed, 15, Theme::warning().darker(130));
    connect(unconfirmed, &QPushButton::clicked, this,
            [this] { m_bloc->add(GetUnconfirmedCredits{}); });
    buttons->addWidget(unconfirmed);
    buttons->addStretch();
    column->addLayout(buttons);

    m_listArea = new QWidget(area);
    auto* listLayout = new QVBoxLayout(m_listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_listPages = new QStackedWidget(m_listArea);
    listLayout->addWidget(m_listPages);

    m_emptyList = new QWidget(m_listPages);
    auto* emptyColumn = new QVBoxLayout(m_emptyList);
    m_emptyIcon = new QLabel(m_emptyList);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_emptyList);
    m_emptyText->setObjectName(QStringLiteral("creditListEmpty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(Theme::bodyFont(16));
    Theme::setTextColour(m_emptyText, grey);
    emptyColumn->addWidget(m_emptyText);
    m_listPages->addWidget(m_emptyList);

    m_filledList = new QWidget(m_listPages);
    auto* filledColumn = new QVBoxLayout(m_filledList);
    filledColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    m_listIcon = new QLabel(m_filledList);
    header->addWidget(m_listIcon);
    m_listTitle = new QLabel(m_filledList);
    m_listTitle->setObjectName(QStringLiteral("creditListTitle"));
    m_listTitle->setFont(Theme::bodyFont(17, QFont::Bold));
    header->addWidget(m_listTitle, 1);
    m_listCount = new QLabel(m_filledList);
    m_listCount->setObjectName(QStringLiteral("creditListCount"));
    m_listCount->setFont(Theme::bodyFont(14));
    Theme::setTextColour(m_listCount, QColor(0x61, 0x61, 0x61));
    header->addWidget(m_listCount);
    filledColumn->addLayout(header);

    m_pendingModel = new CreditListModel(Theme::warning(), {}, false, this);
    m_failedModel = new CreditListModel(
        Theme::error(), {{Icons::refresh(Theme::error()), QStringLiteral("Reintentar")}}, false,
        this);
    m_unconfirmedModel = new CreditListModel(
        Theme::warning().darker(130),
        {{Icons::checkCircle(Theme::success()), QStringLiteral("Marcar entregado")},
         {Icons::errorCircle(Theme::error()), QStringLiteral("Marcar fallido")}},
        true, this);
    m_listView = new QTableView(m_filledList);
    m_listView->setObjectName(QStringLiteral("creditListView"));
    m_listView->setFixedHeight(listHeight);
    m_listView->setItemDelegate(new ListRowDelegate(m_listView));
    m_listView->setShowGrid(false);
    m_listView->setTabKeyNavigation(false);
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->horizontalHeader()->hide();
    m_listView->verticalHeader()->hide();
    m_listView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_listView->verticalHeader()->setDefaultSectionSize(64);
    m_listView->setModel(m_failedModel);
    filledColumn->addWidget(m_listView);
    auto actAt = [this](const QModelIndex& index) {
        auto* model = qobject_cast<CreditListModel*>(m_listView->model());
        const int action = model && index.isValid() ? model->actionAt(index.column()) : -1;
        if (action < 0)
            return;
        const Credit& credit = model->creditAt(index.row());
        if (model == m_failedModel)
            _retryCredit(credit);
        else if (model == m_unconfirmedModel)
            Async::fireAndForget(_settleCredit(credit, action == 0));
    };
    connect(m_listView, &QTableView::clicked, this, actAt);
    new KeyActivation(m_listView, actAt);
    m_listPages->addWidget(m_filledList);

    column->addWidget(m_listArea);
    return area;
}

QCoro::Task<void> CreditSendingWidget::_loadKeepAlives() {
    QPointer<CreditSendingWidget> self(this);
    try {
        const Json info = co_await AppService::getSystemInfoAsync();
        if (!self)
            co_return;
        std::vector<Json> rows;
        if (info.contains("keepAlives") && info.at("keepAlives").is_array())
            rows.assign(info.at("keepAlives").begin(), info.at("keepAlives").end());
        setKeepAlives(std::move(rows));
    } catch (...) {
        // The drop-down stays as it was; the screen's reload tries again.
    }
}

void CreditSendingWidget::setKeepAlives(std::vector<Json> rows) {
    m_keepAlives = std::move(rows);
    bool listed = false;
    if (m_destinationMachineId) {
        for (const Json& row : m_keepAlives)
            listed = listed || text(row, "machineId") == *m_destinationMachineId;
    }
    if (!listed) {
        m_destinationMachineId.reset();
        m_destinationIp.reset();
        if (!m_keepAlives.empty()) {
            m_destinationMachineId = text(m_keepAlives.front(), "machineId");
            m_destinationIp = text(m_keepAlives.front(), "ip");
        }
    }
    _fillDestinations();
    _updateTitle();
}

void CreditSendingWidget::_fillDestinations() {
    const QSignalBlocker blocker(m_destination);
    m_destination->clear();
    for (const Json& row : m_keepAlives) {
        const QString id = text(row, "machineId");
        const QString ip = text(row, "ip");
        m_destination->addItem(
            ip.isEmpty() ? id : id + QStringLiteral(" (") + ip + QStringLiteral(")"), id);
    }
    m_destination->setCurrentIndex(
        m_destinationMachineId ? m_destination->findData(*m_destinationMachineId) : -1);
}

void CreditSendingWidget::_chooseDestination(int index) {
    if (index < 0)
        return;
    const QString id = m_destination->itemData(index).toString();
    m_destinationMachineId = id;
    m_destinationIp = QString();
    for (const Json& row : m_keepAlives) {
        if (text(row, "machineId") == id) {
            m_destinationIp = text(row, "ip");
            break;
        }
    }
    _updateTitle();
}

void CreditSendingWidget::_updateTitle() {
    QString title = QStringLiteral("Envío de Créditos");
    if (m_destinationMachineId)
        title += QStringLiteral(" - ") + *m_destinationMachineId;
    m_title->setText(title);
}

void CreditSendingWidget::_sendCredits() {
    const AmountInput::Checked checked = AmountInput::check(m_amount->text());
    m_amountError->setText(checked.problem);
    m_amountError->setVisible(!checked.amount);
    if (!checked.amount)
        return;
    if (!m_destinationMachineId || m_destinationMachineId->isEmpty() || !m_destinationIp ||
        m_destinationIp->isEmpty()) {
        MessageBar::showMessage(this, QStringLiteral("Seleccione una máquina destino"),
                                Theme::warning(), 4000);
        return;
    }
    Async::fireAndForget(_sendAmount(*checked.amount, *m_destinationMachineId, *m_destinationIp));
}

QCoro::Task<void> CreditSendingWidget::_sendAmount(double amount, QString machineId, QString ip) {
    const QPointer<CreditSendingWidget> self(this);
    // More than any button of the table in force is likely a slip of the
    // finger; Enter alone answers "Cancelar".
    const int largest = largestCreditButton();
    if (amount > largest) {
        const QLocale dominican(QStringLiteral("es_DO"));
        const QString question =
            QStringLiteral("¿Enviar %1 a la máquina %2 (%3)? Es más que el mayor botón de "
                           "créditos (%4).")
                .arg(dominican.toCurrencyString(amount, QStringLiteral("$"), 2), machineId, ip,
                     dominican.toCurrencyString(double(largest), QStringLiteral("$"), 2));
        const std::optional<bool> answer = co_await ConfirmDialog::ask(
            this, QStringLiteral("Confirmar monto"), question, QStringLiteral("Cancelar"),
            QStringLiteral("Enviar"), Theme::warning(), ConfirmDialog::DefaultButton::no);
        if (!self || !answer.value_or(false))
            co_return;
    }
    m_bloc->add(SendCredits{machineId, amount, amount, ip, m_port});
    m_amount->clear();
}

void CreditSendingWidget::_retryCredit(const Credit& credit) {
    // The credit's own board when its keep-alive row tells where it is: a
    // board other than the one the credit was meant for must not get it.
    QString ip;
    for (const Json& row : m_keepAlives) {
        if (text(row, "machineId") == credit.machineId) {
            ip = text(row, "ip");
            break;
        }
    }
    // Without it the retry is refused: never the destination chosen above.
    // The list goes at once: a second press before the answer would send
    // the same credit again.
    m_listArea->hide();
    m_bloc->add(RetryFailedCredit{credit.id.value_or(0), ip, m_port});
}

QCoro::Task<void> CreditSendingWidget::_settleCredit(Credit credit, bool delivered) {
    const QPointer<CreditSendingWidget> self(this);
    const QString what = QStringLiteral("el crédito #%1 de la máquina %2 por $%3 del %4")
                             .arg(credit.id.value_or(0))
                             .arg(credit.machineId, TextFormat::real(credit.amount),
                                  credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    const QString question =
        delivered ? QStringLiteral("¿Marcar como entregado ") + what +
                        QStringLiteral("? Hágalo solo si el contador de la máquina muestra que "
                                       "llegó; se subirá como venta.")
                  : QStringLiteral("¿Marcar como fallido ") + what +
                        QStringLiteral("? Hágalo solo si el contador de la máquina muestra que "
                                       "no llegó.");
    const std::optional<bool> answer = co_await ConfirmDialog::ask(
        this, QStringLiteral("Resolver crédito sin confirmar"), question,
        QStringLiteral("Cancelar"),
        delivered ? QStringLiteral("Marcar entregado") : QStringLiteral("Marcar fallido"),
        delivered ? Theme::success() : Theme::error());
    if (!self || !answer.value_or(false))
        co_return;
    // The screen is reached only with administrative access; checked again
    // here, since the access may have ended while the dialog was open.
    if (auto* access = ServiceRegistry::find<HiddenAccessController>();
        access && !access->isHiddenAccessEnabled()) {
        MessageBar::showMessage(this, QStringLiteral("Se requiere acceso administrativo"),
                                Theme::error());
        co_return;
    }
    m_bloc->add(SettleUnconfirmedCredit{credit.id.value_or(0), delivered});
}

void CreditSendingWidget::_onStateChanged() {
    const CreditState& state = m_bloc->state();
    if (const auto* settled = std::get_if<CreditSettled>(&state)) {
        MessageBar::showMessage(this, QStringLiteral("✓ ") + settled->message, Theme::success(),
                                sentMessageMs);
        // The list it came from, without it.
        m_bloc->add(GetUnconfirmedCredits{});
        return;
    }
    if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        if (sent->ackReceived)
            MessageBar::showMessage(this, QStringLiteral("✓ ") + sent->message, Theme::success(),
                                    sentMessageMs);
        else
            MessageBar::showMessage(this, QStringLiteral("⚠ ") + sent->message, Theme::warning(),
                                    sentMessageMs);
    } else if (const auto* error = std::get_if<CreditsError>(&state)) {
        MessageBar::showMessage(this, error->message, Theme::error());
    }
    _redraw();
}

void CreditSendingWidget::_redraw() {
    const CreditState state = m_bloc->state();

    auto showCard = [this](const QColor& colour, bool busy, const QIcon& icon, const QString& title,
                           const QString& message, const QString& id) {
        m_statusCard->setStyleSheet(
            QStringLiteral("QFrame#creditStatusCard { background: %1; border: 1px solid %2;"
                           " border-radius: 12px; }")
                .arg(Theme::css(tint(colour, 0.1)), Theme::css(colour)));
        m_statusBusy->setVisible(busy);
        m_statusIcon->setVisible(!busy);
        if (!busy)
            m_statusIcon->setPixmap(icon.pixmap(28, 28));
        m_statusTitle->setText(title);
        Theme::setTextColour(m_statusTitle, colour.darker(120));
        m_statusMessage->setText(message);
        m_statusMessage->setVisible(!message.isEmpty());
        m_statusId->setText(id);
        m_statusId->setVisible(!id.isEmpty());
        m_statusCard->show();
    };
    if (std::holds_alternative<SendingCredits>(state)) {
        showCard(Theme::info(), true, {}, QStringLiteral("Enviando créditos..."), {}, {});
    } else if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        const QString id =
            sent->creditId ? QStringLiteral("ID: ") + QString::number(*sent->creditId) : QString();
        if (sent->ackReceived)
            showCard(Theme::success(), false, Icons::checkCircle(Theme::success()),
                     QStringLiteral("Crédito Confirmado"), sent->message, id);
        else
            showCard(Theme::warning(), false, Icons::pending(Theme::warning()),
                     QStringLiteral("Crédito Enviado"), sent->message, id);
    } else if (const auto* error = std::get_if<CreditsError>(&state)) {
        showCard(Theme::error(), false, Icons::errorCircle(Theme::error()),
                 QStringLiteral("Error al Enviar"), error->message, {});
    } else {
        m_statusCard->hide();
    }

    const std::vector<Credit>* credits = nullptr;
    CreditListModel* model = nullptr;
    QString title;
    QColor colour;
    QIcon icon;
    if (const auto* pending = std::get_if<PendingCreditsLoaded>(&state)) {
        credits = &pending->credits;
        model = m_pendingModel;
        title = QStringLiteral("Créditos Pendientes");
        colour = Theme::warning();
        icon = Icons::pending(colour);
    } else if (const auto* failed = std::get_if<FailedCreditsLoaded>(&state)) {
        credits = &failed->credits;
        model = m_failedModel;
        title = QStringLiteral("Créditos Fallidos");
        colour = Theme::error();
        icon = Icons::errorCircle(colour);
    } else if (const auto* unconfirmed = std::get_if<UnconfirmedCreditsLoaded>(&state)) {
        credits = &unconfirmed->credits;
        model = m_unconfirmedModel;
        title = QStringLiteral("Créditos Sin Confirmar");
        colour = Theme::warning().darker(130);
        icon = Icons::warning(colour);
    }
    if (!credits) {
        m_listArea->hide();
        return;
    }
    if (credits->empty()) {
        const QIcon emptyIcon = model == m_failedModel        ? Icons::errorCircle(grey)
                                : model == m_unconfirmedModel ? Icons::warning(grey)
                                                              : Icons::pending(grey);
        m_emptyIcon->setPixmap(emptyIcon.pixmap(64, 64));
        m_emptyText->setText(QStringLiteral("No hay ") + title);
        m_listPages->setCurrentWidget(m_emptyList);
    } else {
        model->setCredits(*credits);
        m_listView->setModel(model);
        m_listView->horizontalHeader()->setSectionResizeMode(CreditListModel::CreditColumn,
                                                             QHeaderView::Stretch);
        m_listView->horizontalHeader()->setSectionResizeMode(CreditListModel::TimeColumn,
                                                             QHeaderView::Fixed);
        m_listView->horizontalHeader()->resizeSection(CreditListModel::TimeColumn, 140);
        for (int action = 0; action < model->actionCount(); ++action) {
            const int column = CreditListModel::ActionColumn + action;
            m_listView->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
            m_listView->horizontalHeader()->resizeSection(column, 56);
        }
        m_listView->setAccessibleName(title);
        m_listIcon->setPixmap(icon.pixmap(24, 24));
        m_listTitle->setText(title);
        Theme::setTextColour(m_listTitle, colour);
        m_listCount->setText(QString::number(credits->size()) + QStringLiteral(" créditos"));
        m_listPages->setCurrentWidget(m_filledList);
    }
    m_listArea->show();
}
