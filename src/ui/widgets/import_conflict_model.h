#pragma once

#include "core/models/cloud_import_conflict.h"

#include <QAbstractTableModel>
#include <vector>

// The import's conflicts still to resolve: what the backend has, what holds
// its id here, and the two ways to resolve it.
class ImportConflictModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ConflictColumn, TakeColumn, KeepOutColumn, ColumnCount };

    explicit ImportConflictModel(std::vector<CloudImportConflict> conflicts,
                                 QObject* parent = nullptr);

    const CloudImportConflict& conflictAt(int row) const {
        return m_conflicts.at(std::size_t(row));
    }
    // A resolved conflict leaves the list.
    void remove(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<CloudImportConflict> m_conflicts;
};
