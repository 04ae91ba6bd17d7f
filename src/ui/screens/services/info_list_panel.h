#pragma once

#include "ui/screens/widgets/info_row_list_model.h"

#include <QFrame>
#include <vector>

class QLabel;
class QListView;

// A titled card with a short list of rows, or a line saying there are none.
class InfoListPanel : public QFrame {
    Q_OBJECT
public:
    struct Names {
        const char* card;
        const char* emptyText;
        const char* list;
    };

    InfoListPanel(Names names, const QString& title, const QString& emptyText, const QIcon& icon,
                  QWidget* parent = nullptr);

    void setRows(std::vector<InfoRowListModel::Row> rows);

private:
    // As tall as its rows up to a few, then it scrolls.
    void _fitHeight();

    QLabel* m_empty;
    InfoRowListModel* m_model;
    QListView* m_view;
};
