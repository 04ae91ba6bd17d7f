#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>
#include <vector>

// Rows of a read-only list that share one icon: a title and detail lines,
// drawn by ListRowDelegate.
class InfoRowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QStringList details;
    };

    explicit InfoRowListModel(QIcon icon, QObject* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QIcon m_icon;
    std::vector<Row> m_rows;
};
