/*
 * Shows a technician's report on one configured machine, chosen in a combo box, and lets them act
 * on its recent credits. _load reads a MachineReport asynchronously and drops results from
 * requests that a newer one has replaced; showReport then writes the report into the labelled
 * figures and the credits model. Clicking or key-activating an action cell runs _act, which asks
 * for confirmation (or a reason, for a void), checks administrative access, and posts an event to
 * the CreditBloc. onCreditState shows the outcome the bloc reports and reloads the report so the
 * counts and the table reflect it.
 */
#include "ui/screens/machine_view_screen.h"

#include "core/bloc/credit/credit_bloc.h"
#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/services/machine_report_reader.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/machine_credits_model.h"
#include "ui/theme/admin_gate.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/icons.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A credit without an id shows as #0; the date uses day/month/year and hours:minutes.
QString creditWhat(const Credit& credit) {
    return QStringLiteral("el crédito #%1 por %2 del %3")
        .arg(credit.id.value_or(0))
        .arg(credit.amount.text(), credit.createdAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

} // namespace

MachineViewScreen::MachineViewScreen(std::optional<qint64> machineNumber, QWidget* parent)
    : QWidget(parent)
    , m_bloc(ServiceRegistry::make<CreditBloc>())
    , m_credits(new MachineCreditsModel(this)) {
    setObjectName(QStringLiteral("machineViewScreen"));
    setAccessibleName(QStringLiteral("Vista de máquina"));
    Theme::fillBackground(this, Theme::surface());
    MessageBar::markHost(this);
    try {
        // If this fails, m_machines stays empty, the combo box gets no items, and _load returns
        // without doing anything.
        m_machines = SettingsHandler::getMachines();
    } catch (const std::exception& error) {
        MessageBar::showMessage(
            this, QStringLiteral("Error al cargar las máquinas: ") + ErrorInfo::screenTextOf(error),
            Theme::error());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    addFigure(grid, "machineViewAddress", QStringLiteral("Dirección:"));
    addFigure(grid, "machineViewBoard", QStringLiteral("Tarjeta:"));
    addFigure(grid, "machineViewFirmware", QStringLiteral("Firmware:"));
    addFigure(grid, "machineViewKeepAlive", QStringLiteral("Último keep-alive:"));
    addFigure(grid, "machineViewFailed", QStringLiteral("Créditos fallidos:"));
    addFigure(grid, "machineViewInDoubt", QStringLiteral("Créditos sin confirmar:"));
    column->addLayout(grid);

    auto* heading = new QLabel(QStringLiteral("Últimos créditos"), body);
    heading->setFont(Theme::bodyFont(18, QFont::Bold));
    column->addWidget(heading);
    m_table = new QTableView(body);
    m_table->setObjectName(QStringLiteral("machineViewCredits"));
    m_table->setAccessibleName(QStringLiteral("Últimos créditos"));
    m_table->setModel(m_credits);
    ListRowDelegate::setUpTable(m_table, 60);
    m_table->horizontalHeader()->setSectionResizeMode(MachineCreditsModel::CreditColumn,
                                                      QHeaderView::Stretch);
    // The credit column takes the spare width and the two action columns shrink to fit their
    // contents.
    for (int action : {MachineCreditsModel::FirstAction, MachineCreditsModel::SecondAction})
        m_table->horizontalHeader()->setSectionResizeMode(action, QHeaderView::ResizeToContents);
    // Used for both mouse clicks and keyboard activation; an invalid index, such as one outside
    // any cell, is ignored.
    auto act = [this](const QModelIndex& index) {
        if (index.isValid())
            Async::fireAndForget(_act(index.row(), index.column()));
    };
    connect(m_table, &QTableView::clicked, this, act);
    new KeyActivation(m_table, act);
    column->addWidget(m_table, 1);
    layout->addWidget(body, 1);

    connect(m_bloc.get(), &BlocBase::stateChanged, this, &MachineViewScreen::onCreditState);
    for (const Machine& machine : m_machines)
        m_choice->addItem(MachineAlias::labelOf(machine), machine.id);
    // A number that is not in the list leaves the first machine selected, because QComboBox makes
    // the first added item current.
    if (machineNumber) {
        const int at = m_choice->findData(*machineNumber);
        if (at >= 0)
            m_choice->setCurrentIndex(at);
    }
    // Connected only after the items are added and the preselection is made, so filling the box
    // starts no loads; the single explicit load below covers the first display.
    connect(m_choice, &QComboBox::currentIndexChanged, this,
            [this] { Async::fireAndForget(_load()); });
    Async::fireAndForget(_load());
}

QWidget* MachineViewScreen::buildHeader() {
    auto* bar = new QWidget(this);
    Theme::fillBackground(bar, Theme::primary());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(PageNavigator::backButton(this, bar, "machineViewBack"));
    auto* title = new QLabel(QStringLiteral("Vista de máquina"), bar);
    title->setFont(Theme::titleFont(36));
    Theme::setTextColour(title, Theme::onPrimary());
    row->addWidget(title);
    row->addStretch();
    m_choice = new QComboBox(bar);
    m_choice->setObjectName(QStringLiteral("machineViewChoice"));
    m_choice->setAccessibleName(QStringLiteral("Máquina"));
    m_choice->setFont(Theme::bodyFont(16));
    m_choice->setMinimumWidth(320);
    row->addWidget(m_choice);
    auto* refresh = new QPushButton(bar);
    refresh->setObjectName(QStringLiteral("machineViewRefresh"));
    refresh->setIcon(Icons::refresh(Theme::onPrimary()));
    refresh->setIconSize(QSize(24, 24));
    refresh->setToolTip(QStringLiteral("Actualizar"));
    refresh->setAccessibleName(QStringLiteral("Actualizar"));
    refresh->setFixedSize(40, 40);
    refresh->setFlat(true);
    refresh->setAutoDefault(false);
    connect(refresh, &QPushButton::clicked, this, [this] { Async::fireAndForget(_load()); });
    row->addWidget(refresh);
    return bar;
}

// Adds a caption and value pair below the rows the grid already has. The value starts as a dash
// until a report arrives, and showReport finds it again by its object name.
QLabel* MachineViewScreen::addFigure(QGridLayout* grid, const char* name, const QString& label) {
    const int row = grid->rowCount();
    auto* caption = new QLabel(label, this);
    caption->setFont(Theme::bodyFont(16, QFont::Bold));
    auto* value = new QLabel(QStringLiteral("—"), this);
    value->setObjectName(QLatin1String(name));
    value->setAccessibleName(label);
    value->setFont(Theme::bodyFont(16));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    caption->setBuddy(value);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

QString MachineViewScreen::figure(const char* name) const {
    const auto* label = findChild<QLabel*>(QLatin1String(name));
    // Returns an empty string for a name that no label has.
    return label ? label->text() : QString();
}

QCoro::Task<void> MachineViewScreen::_load() {
    const int index = m_choice->currentIndex();
    // An empty or invalid selection returns before the request counter or the loading flag change.
    if (index < 0 || index >= int(m_machines.size()))
        co_return;
    // Each load takes a new number. If the user switches machines twice, requests 1 and 2 run;
    // when request 1 finishes it sees m_requests is 2 and drops its result, so only the newest
    // load updates the screen.
    const quint64 request = ++m_requests;
    const QPointer<MachineViewScreen> self(this);
    m_loading = true;
    std::optional<MachineReport> report;
    QString failure;
    try {
        auto read = MachineReportReader::read(m_machines[std::size_t(index)]);
        report = co_await std::move(read);
    } catch (...) {
        failure = ErrorInfo::screenTextOf(std::current_exception());
    }
    if (!self || request != m_requests)
        co_return;
    m_loading = false;
    // After a failed read, the previous report and table stay on screen.
    if (!failure.isEmpty()) {
        MessageBar::showMessage(this, QStringLiteral("Error al leer la máquina: ") + failure,
                                Theme::error());
        co_return;
    }
    m_report = std::move(report);
    showReport();
}

void MachineViewScreen::showReport() {
    // Called only after a successful read has stored a report, so m_report holds a value here.
    const MachineReport& shown = *m_report;
    const QDateTime now = Clock::now();
    auto set = [this](const char* name, const QString& text) {
        if (auto* label = findChild<QLabel*>(QLatin1String(name)))
            label->setText(text);
    };
    set("machineViewAddress", shown.machine.ipAddr.value_or(QStringLiteral("sin IP")));
    set("machineViewBoard",
        shown.boardId().value_or(QStringLiteral("desconocida (no envió keep-alive)")));
    set("machineViewFirmware", shown.keepAlive
                                   ? shown.keepAlive->firmversion.value_or(QStringLiteral("—"))
                                   : QStringLiteral("—"));
    // The age text gets the exact time when it is known, plus a marker when the board counts as
    // quiet; the same test turns the label red, and green otherwise.
    QString age = shown.keepAliveAge(now);
    if (shown.keepAlive && shown.keepAlive->lastSeen.isValid())
        age += shown.keepAlive->lastSeen.toString(QStringLiteral(" (dd/MM/yyyy HH:mm:ss)"));
    const bool quiet = shown.isQuiet(now);
    if (quiet)
        age += QStringLiteral(" — SIN SEÑAL");
    set("machineViewKeepAlive", age);
    if (auto* label = findChild<QLabel*>(QStringLiteral("machineViewKeepAlive")))
        Theme::setTextColour(label, quiet ? Theme::error() : Theme::success());
    set("machineViewFailed", QString::number(shown.failedCount));
    set("machineViewInDoubt", QString::number(shown.inDoubtCount));
    m_credits->setCredits(shown.lastCredits);
}

// The panel's own flows through the shared credit state machine: the same
// questions, the same audit records.
QCoro::Task<void> MachineViewScreen::_act(int row, int column) {
    const QPointer<MachineViewScreen> self(this);
    // Cells that carry no action give none. Without a loaded report there is no address to act on,
    // so nothing happens in either case.
    const MachineCreditsModel::Action action = m_credits->actionAt(m_credits->index(row, column));
    if (action == MachineCreditsModel::Action::none || !m_report)
        co_return;
    const Credit credit = m_credits->creditAt(row);
    const qint64 id = credit.id.value_or(0);
    const QString address = m_report->machine.ipAddr.value_or(QString());
    switch (action) {
    case MachineCreditsModel::Action::retry: {
        const std::optional<bool> answer = co_await ConfirmDialog::ask(
            this, QStringLiteral("Reintentar crédito"),
            QStringLiteral("¿Enviar otra vez ") + creditWhat(credit) + QStringLiteral(" a la ") +
                MachineAlias::labelOf(m_report->machine) + QLatin1Char('?'),
            QStringLiteral("Cancelar"), QStringLiteral("Reintentar"), Theme::primary());
        // Confirmation comes before the access check. answer != true covers both Cancel and a
        // dialog that was closed without an answer. The guard is needed because the screen may
        // have been destroyed while the dialog was open.
        if (!self || answer != true || !AdminGate::allowsOrSays(this))
            co_return;
        m_bloc->add(RetryFailedCredit{id, address});
        break;
    }
    case MachineCreditsModel::Action::voidIt: {
        const std::optional<QString> reason = co_await ConfirmDialog::askReason(
            this, QStringLiteral("Anular crédito fallido"),
            QStringLiteral("¿Anular ") + creditWhat(credit) +
                QStringLiteral("? No se enviará más ni contará como venta."),
            QStringLiteral("Cancelar"), QStringLiteral("Anular"), Theme::error());
        // A cancelled reason dialog gives no value, so nothing is voided.
        if (!self || !reason || !AdminGate::allowsOrSays(this))
            co_return;
        m_bloc->add(VoidFailedCredit{id, *reason});
        break;
    }
    default: {
        // The default branch handles settlement: settleDelivered marks the credit as delivered,
        // and any other settlement action marks it as failed.
        const bool delivered = action == MachineCreditsModel::Action::settleDelivered;
        const std::optional<bool> answer = co_await ConfirmDialog::ask(
            this, QStringLiteral("Resolver crédito sin confirmar"),
            (delivered ? QStringLiteral("¿Marcar como entregado ")
                       : QStringLiteral("¿Marcar como fallido ")) +
                creditWhat(credit) +
                QStringLiteral("? Hágalo solo si el contador de la máquina lo muestra."),
            QStringLiteral("Cancelar"),
            delivered ? QStringLiteral("Marcar entregado") : QStringLiteral("Marcar fallido"),
            delivered ? Theme::success() : Theme::error());
        if (!self || answer != true || !AdminGate::allowsOrSays(this))
            co_return;
        m_bloc->add(SettleUnconfirmedCredit{id, delivered});
        break;
    }
    }
}

void MachineViewScreen::onCreditState() {
    // Only four outcome states produce a message and a reload; any other state returns early. A
    // send whose acknowledgement never arrived is shown as a warning rather than a success.
    const CreditState& state = m_bloc->state();
    QString text;
    QColor colour = Theme::success();
    if (const auto* settled = std::get_if<CreditSettled>(&state))
        text = settled->message;
    else if (const auto* voided = std::get_if<CreditVoided>(&state))
        text = voided->message;
    else if (const auto* sent = std::get_if<CreditsSent>(&state)) {
        text = sent->message;
        colour = sent->ackReceived ? Theme::success() : Theme::warning();
    } else if (const auto* failed = std::get_if<CreditsError>(&state)) {
        text = failed->message;
        colour = Theme::error();
    } else {
        return;
    }
    MessageBar::showMessage(this, text, colour);
    // Reloads so the failed and in-doubt counts and the credit table show the outcome.
    Async::fireAndForget(_load());
}
