/*
 * A row of four buttons that request a list through listRequested, above a stacked area holding an
 * empty page and a page with one table view. showState fills the model that matches the variant
 * state and shows it, or hides the area for any other state. The view swaps between four models. A
 * click or key activation on an action cell goes through _actAt, which turns the model and the
 * action index into one of the request signals. The pending model has no actions; each of the
 * other three has two.
 */
#include "ui/widgets/credit_sending/credit_lists_area.h"

#include "ui/theme/icons.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_list_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The table keeps this height whatever the row count.
constexpr int listHeight = 200;

// The same darkened warning colour is used for the unconfirmed button, the row badges, the title
// and the list icon, so they match.
QColor unconfirmedColour() {
    return Theme::warning().darker(130);
}

} // namespace

CreditListsArea::CreditListsArea(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The buttons are added first so they sit above the list area.
    _buildButtons(column);

    m_listArea = new QWidget(this);
    auto* listLayout = new QVBoxLayout(m_listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(m_listArea);
    listLayout->addWidget(m_pages);
    // Both builders parent their pages to m_pages, so it must exist first. _showList selects pages
    // by widget, not by index.
    m_pages->addWidget(_buildEmptyPage());
    m_pages->addWidget(_buildFilledPage());
    column->addWidget(m_listArea);
}

void CreditListsArea::_buildButtons(QVBoxLayout* column) {
    auto* buttons = new QHBoxLayout();
    // The order of this table is the left-to-right order of the buttons.
    const struct {
        const char* name;
        QString label;
        QIcon icon;
        QColor colour;
        Which which;
    } lists[] = {
        {"creditPendingButton", QStringLiteral("Pendientes"), Icons::pending(Theme::onPrimary()),
         Theme::warning(), Which::pending},
        {"creditFailedButton", QStringLiteral("Fallidos"), Icons::errorCircle(Theme::onPrimary()),
         Theme::error(), Which::failed},
        {"creditUnconfirmedButton", QStringLiteral("Sin confirmar"),
         Icons::warning(Theme::onPrimary()), unconfirmedColour(), Which::unconfirmed},
        {"creditUnfinishedButton", QStringLiteral("Sin enviar"), Icons::send(Theme::onPrimary()),
         Theme::primary(), Which::unfinished},
    };
    for (const auto& list : lists) {
        auto* button = new QPushButton(list.label, this);
        button->setObjectName(QString::fromLatin1(list.name));
        button->setIcon(list.icon);
        Theme::styleFilledButton(button, 15, list.colour);
        // Each lambda captures its own Which by value, so every button requests its own list.
        connect(button, &QPushButton::clicked, this,
                [this, which = list.which] { emit listRequested(which); });
        buttons->addWidget(button);
    }
    // The stretch keeps the buttons packed to the left.
    buttons->addStretch();
    column->addLayout(buttons);
}

QWidget* CreditListsArea::_buildEmptyPage() {
    m_emptyPage = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_emptyPage);
    m_emptyIcon = new QLabel(m_emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("creditListEmpty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(Theme::bodyFont(16));
    Theme::setTextColour(m_emptyText, Theme::hintText());
    column->addWidget(m_emptyText);
    return m_emptyPage;
}

QWidget* CreditListsArea::_buildFilledPage() {
    m_filledPage = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_filledPage);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    m_listIcon = new QLabel(m_filledPage);
    header->addWidget(m_listIcon);
    m_listTitle = new QLabel(m_filledPage);
    m_listTitle->setObjectName(QStringLiteral("creditListTitle"));
    m_listTitle->setFont(Theme::bodyFont(17, QFont::Bold));
    header->addWidget(m_listTitle, 1);
    m_listCount = new QLabel(m_filledPage);
    m_listCount->setObjectName(QStringLiteral("creditListCount"));
    m_listCount->setFont(Theme::bodyFont(14));
    Theme::setTextColour(m_listCount, Theme::captionText());
    header->addWidget(m_listCount);
    column->addLayout(header);

    // No actions, so a pending list has only the badge and time columns, and _actAt ignores its
    // clicks.
    m_pendingModel = new CreditListModel(Theme::warning(), {}, true, this);
    m_failedModel =
        new CreditListModel(Theme::error(),
                            {{Icons::refresh(Theme::error()), QStringLiteral("Reintentar")},
                             {Icons::deleteOutline(Theme::error()), QStringLiteral("Anular")}},
                            true, this);
    m_unfinishedModel = new CreditListModel(
        Theme::primary(),
        {{Icons::send(Theme::primary()), QStringLiteral("Enviar resto")},
         {Icons::deleteOutline(Theme::error()), QStringLiteral("Anular resto")}},
        true, this);
    m_unconfirmedModel = new CreditListModel(
        unconfirmedColour(),
        {{Icons::checkCircle(Theme::success()), QStringLiteral("Marcar entregado")},
         {Icons::errorCircle(Theme::error()), QStringLiteral("Marcar fallido")}},
        true, this);
    m_view = new QTableView(m_filledPage);
    m_view->setObjectName(QStringLiteral("creditListView"));
    m_view->setFixedHeight(listHeight);
    ListRowDelegate::setUpTable(m_view, 64);
    // The view shows the failed model until _showList sets the model of the list actually loaded.
    m_view->setModel(m_failedModel);
    column->addWidget(m_view);
    // Mouse clicks and key activation both go to _actAt, so either one can trigger an action.
    connect(m_view, &QTableView::clicked, this, &CreditListsArea::_actAt);
    new KeyActivation(m_view, [this](const QModelIndex& index) { _actAt(index); });
    return m_filledPage;
}

void CreditListsArea::_actAt(const QModelIndex& index) {
    auto* model = qobject_cast<CreditListModel*>(m_view->model());
    // A missing model, an invalid index or a non-action column all give -1 and do nothing.
    const int action = model && index.isValid() ? model->actionAt(index.column()) : -1;
    if (action < 0)
        return;
    // Rows of this model are orders, not credits: action 0 sends the rest and any other action
    // voids it.
    if (model == m_unfinishedModel) {
        const CreditOrderProgress& order = model->orderAt(index.row());
        if (action == 0)
            emit sendRestRequested(order);
        else
            emit voidRestRequested(order);
        return;
    }
    // For failed credits, action 0 retries and action 1 voids. For unconfirmed credits, the
    // settlement is delivered for action 0 ("Marcar entregado") and failed for action 1.
    const Credit& credit = model->creditAt(index.row());
    if (model == m_failedModel && action == 0)
        emit retryRequested(credit);
    else if (model == m_failedModel)
        emit voidRequested(credit);
    else if (model == m_unconfirmedModel)
        emit settleRequested(credit, action == 0);
}

// The same namer goes to all four models and takes effect at each one's next fill.
void CreditListsArea::setMachineNamer(const std::function<QString(const QString&)>& namer) {
    for (CreditListModel* model :
         {m_pendingModel, m_failedModel, m_unconfirmedModel, m_unfinishedModel})
        model->setMachineNamer(namer);
}

// Only the list area is hidden; the request buttons stay outside it and remain visible.
void CreditListsArea::hideList() {
    m_listArea->hide();
}

void CreditListsArea::showState(const CreditState& state) {
    // The model is filled before _showList runs, so the view shows the new rows and the count
    // matches them.
    if (const auto* pending = std::get_if<PendingCreditsLoaded>(&state)) {
        m_pendingModel->setCredits(pending->credits);
        _showList(int(pending->credits.size()), m_pendingModel,
                  QStringLiteral("Créditos Pendientes"), Theme::warning(),
                  Icons::pending(Theme::warning()), QStringLiteral(" créditos"));
    } else if (const auto* failed = std::get_if<FailedCreditsLoaded>(&state)) {
        m_failedModel->setCredits(failed->credits);
        _showList(int(failed->credits.size()), m_failedModel, QStringLiteral("Créditos Fallidos"),
                  Theme::error(), Icons::errorCircle(Theme::error()), QStringLiteral(" créditos"));
    } else if (const auto* unconfirmed = std::get_if<UnconfirmedCreditsLoaded>(&state)) {
        m_unconfirmedModel->setCredits(unconfirmed->credits);
        _showList(int(unconfirmed->credits.size()), m_unconfirmedModel,
                  QStringLiteral("Créditos Sin Confirmar"), unconfirmedColour(),
                  Icons::warning(unconfirmedColour()), QStringLiteral(" créditos"));
    } else if (const auto* unfinished = std::get_if<UnfinishedOrdersLoaded>(&state)) {
        m_unfinishedModel->setOrders(unfinished->orders);
        _showList(int(unfinished->orders.size()), m_unfinishedModel,
                  QStringLiteral("Órdenes Sin Enviar"), Theme::primary(),
                  Icons::send(Theme::primary()), QStringLiteral(" órdenes"));
    } else {
        // Any state that carries no list hides the area.
        hideList();
    }
}

void CreditListsArea::_showList(int rows, CreditListModel* model, const QString& title,
                                const QColor& colour, const QIcon& icon, const QString& unit) {
    // The empty page takes a grey icon chosen by model, with the pending icon as the fallback, and
    // text such as "No hay Créditos Fallidos". The view keeps its previous model.
    if (rows == 0) {
        const QColor grey = Theme::hintText();
        const QIcon emptyIcon = model == m_failedModel        ? Icons::errorCircle(grey)
                                : model == m_unconfirmedModel ? Icons::warning(grey)
                                : model == m_unfinishedModel  ? Icons::send(grey)
                                                              : Icons::pending(grey);
        m_emptyIcon->setPixmap(emptyIcon.pixmap(64, 64));
        m_emptyText->setText(QStringLiteral("No hay ") + title);
        m_pages->setCurrentWidget(m_emptyPage);
    } else {
        // The model is set before the columns are fitted, because the header's sections follow the
        // current model's columns.
        m_view->setModel(model);
        _fitColumns(*model);
        m_view->setAccessibleName(title);
        m_listIcon->setPixmap(icon.pixmap(24, 24));
        m_listTitle->setText(title);
        Theme::setTextColour(m_listTitle, colour);
        m_listCount->setText(QString::number(rows) + unit);
        m_pages->setCurrentWidget(m_filledPage);
    }
    // Shown in both branches, so the area comes back after hideList.
    m_listArea->show();
}

void CreditListsArea::_fitColumns(const CreditListModel& model) {
    QHeaderView* header = m_view->horizontalHeader();
    // The credit column takes the spare width, the time column stays at 140 px, and each action
    // column fits its icon and name.
    header->setSectionResizeMode(CreditListModel::CreditColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(CreditListModel::TimeColumn, QHeaderView::Fixed);
    header->resizeSection(CreditListModel::TimeColumn, 140);
    for (int action = 0; action < model.actionCount(); ++action) {
        const int column = CreditListModel::ActionColumn + action;
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}
