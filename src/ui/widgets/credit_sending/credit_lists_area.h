#pragma once

#include "core/bloc/credit/credit_state.h"
#include "core/models/credit.h"

#include <QWidget>

class CreditListModel;
class QLabel;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

// The buttons that ask for the pending, failed and in-doubt credits, and the
// list last loaded: a retry on each failed credit, a settlement on each in
// doubt. Hidden while no list is the current state.
class CreditListsArea : public QWidget {
    Q_OBJECT
public:
    enum class Which { pending, failed, unconfirmed };

    explicit CreditListsArea(QWidget* parent = nullptr);

    void showState(const CreditState& state);
    // Hides the list at once (a second press on a row must not act again).
    void hideList();

signals:
    void listRequested(CreditListsArea::Which which);
    void retryRequested(const Credit& credit);
    void settleRequested(const Credit& credit, bool delivered);

private:
    void _buildButtons(QVBoxLayout* column);
    QWidget* _buildEmptyPage();
    QWidget* _buildFilledPage();
    void _actAt(const QModelIndex& index);
    void _showList(const std::vector<Credit>& credits, CreditListModel* model, const QString& title,
                   const QColor& colour, const QIcon& icon);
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
};
