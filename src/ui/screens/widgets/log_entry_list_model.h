#pragma once

#include "core/models/log_entry.h"

#include <QAbstractListModel>
#include <QColor>
#include <vector>

// Stored log records for the log viewer, in the order given (newest first).
class LogEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TimeRole = Qt::UserRole + 1,
        LevelRole,
        LevelColourRole,
        LoggerRole,
        MessageRole,
        HasDetailsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setEntries(std::vector<LogEntry> entries);
    const std::vector<LogEntry>& entries() const { return m_entries; }
    const LogEntry& entry(int row) const { return m_entries.at(row); }

    // Red for SEVERE and SHOUT, orange for WARNING, blue for INFO, grey for
    // any other level; letter case does not matter.
    static QColor levelColour(const QString& level);
    // Local time, "HH:mm:ss".
    static QString timeOnly(const QDateTime& time);

private:
    std::vector<LogEntry> m_entries;
};
