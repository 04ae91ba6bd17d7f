#pragma once

#include "core/models/log_entry.h"
#include "core/models/log_page.h"
#include "core/models/machine.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <vector>

// The stored log records a query finds, newest first, read a page at a time
// off the event loop as the view scrolls down (fetchMore): every record of the
// store is reachable, and only what was scrolled to is held.
class LogPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, LevelColumn, LoggerColumn, MessageColumn, ColumnCount };
    enum Role { LevelColourRole = Qt::UserRole + 1, HasDetailsRole };

    explicit LogPageModel(QObject* parent = nullptr);

    // Empties the model and reads the first page of the query.
    void setQuery(LogQuery query);
    const LogQuery& query() const { return m_query; }
    // Board addresses of these machines read as the machine in the messages.
    void setMachines(std::vector<Machine> machines);

    bool isLoading() const { return m_loading; }
    const std::vector<LogEntry>& entries() const { return m_entries; }
    const LogEntry& entry(int row) const { return m_entries.at(std::size_t(row)); }
    // The message as shown: board addresses named as their machines.
    QString shownMessage(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Red for SEVERE and SHOUT, orange for WARNING, blue for INFO, grey for
    // any other level; letter case does not matter.
    static QColor levelColour(const QString& level);
    // Local date and time, "yyyy-MM-dd HH:mm:ss".
    static QString dateTime(const QDateTime& time);

signals:
    void loadingChanged(bool loading);
    // A page could not be read; the rows already shown stay.
    void failed(const QString& error);

private:
    QCoro::Task<void> _readPage(quint64 generation, std::optional<LogCursor> after);
    void setLoading(bool loading);

    LogQuery m_query;
    std::vector<LogEntry> m_entries;
    std::vector<Machine> m_machines;
    std::optional<LogCursor> m_next;
    bool m_loading = false;
    // Grows with every new query: a page of an older one is dropped.
    quint64 m_generation = 0;
};
