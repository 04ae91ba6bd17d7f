#pragma once

#include "core/bloc/credit/credit_state.h"
#include "core/models/credit.h"

#include <QWidget>
#include <functional>

class CreditListModel;
class QLabel;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

// The buttons that ask for the pending, failed and in-doubt credits and the
// split orders left unfinished, and the list last loaded: a retry or a void
// on each failed credit, a settlement on each in doubt, the rest sent or
// voided on each order. Hidden while no list is the current state.
class CreditListsArea : public QWidget {
    Q_OBJECT
public:
    enum class Which { pending, failed, unconfirmed, unfinished };

    explicit CreditListsArea(QWidget* parent = nullptr);

    void showState(const CreditState& state);
    // How the lists name a board: its configured machine and address.
    void setMachineNamer(const std::function<QString(const QString&)>& namer);
    // Hides the list at once (a second press on a row must not act again).
    void hideList();

signals:
    void listRequested(CreditListsArea::Which which);
    void retryRequested(const Credit& credit);
    void voidRequested(const Credit& credit);
    void settleRequested(const Credit& credit, bool delivered);
    void sendRestRequested(const CreditOrderProgress& order);
    void voidRestRequested(const CreditOrderProgress& order);

private:
    void _buildButtons(QVBoxLayout* column);
    QWidget* _buildEmptyPage();
    QWidget* _buildFilledPage();
    void _actAt(const QModelIndex& index);
    // Fills the model with the rows first (credits or orders), then shows it.
    void _showList(int rows, CreditListModel* model, const QString& title, const QColor& colour,
                   const QIcon& icon, const QString& unit);
    void _fitColumns(const CreditListModel& model);

    QWidget* m_listArea = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_filledPage = nullptr;
    QLabel* m_listIcon = nullptr;
    QLabel* m_listTitle = nullptr;
    QLabel* m_listCount = nullptr;
    QTableView* m_view = nullptr;
    CreditListModel* m_pendingModel = nullptr;
    CreditListModel* m_failedModel = nullptr;
    CreditListModel* m_unconfirmedModel = nullptr;
    CreditListModel* m_unfinishedModel = nullptr;
};
