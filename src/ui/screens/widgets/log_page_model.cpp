/*
 * A table model that reads the log records of a query through LogService one page at a time and
 * appends each page as new rows. setQuery empties the model and starts the first read. The view's
 * fetchMore reads the next page from the cursor the last page returned, but only while no read is
 * running. Every read carries the generation it began under, so a page that arrives after a newer
 * query was set is dropped. When shown, message text is rewritten with the machine names given to
 * setMachines.
 */
#include "ui/screens/widgets/log_page_model.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/log_service.h"
#include "core/utils/log_search.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QPointer>

LogPageModel::LogPageModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void LogPageModel::setQuery(LogQuery query) {
    beginResetModel();
    m_query = std::move(query);
    m_entries.clear();
    m_next.reset();
    // Bumping the generation before the new read starts makes any read still in flight for the old
    // query discard its result.
    ++m_generation;
    endResetModel();
    Async::fireAndForget(_readPage(m_generation, std::nullopt));
}

void LogPageModel::setMachines(std::vector<Machine> machines) {
    m_machines = std::move(machines);
    // Only the message column depends on the machines, so only that column is refreshed.
    if (!m_entries.empty())
        emit dataChanged(index(0, MessageColumn), index(rowCount() - 1, MessageColumn));
}

QCoro::Task<void> LogPageModel::_readPage(quint64 generation, std::optional<LogCursor> after) {
    // The model may be destroyed while the read is suspended; this guard is checked before any
    // member is touched again.
    const QPointer<LogPageModel> self(this);
    setLoading(true);
    LogPage page;
    QString failure;
    try {
        auto read = LogService::readPage(m_query, after);
        page = co_await std::move(read);
    } catch (...) {
        // On failure the rows and the cursor stay as they were, so a later fetchMore reads the
        // same page again.
        failure = ErrorInfo::screenTextOf(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure.isEmpty() && !page.entries.empty()) {
        const int first = rowCount();
        // Appends after the last row: with 50 rows and a page of 25, the new rows are 50 to 74.
        beginInsertRows({}, first, first + int(page.entries.size()) - 1);
        std::move(page.entries.begin(), page.entries.end(), std::back_inserter(m_entries));
        endInsertRows();
    }
    if (failure.isEmpty())
        m_next = page.next;
    setLoading(false);
    if (!failure.isEmpty())
        emit failed(failure);
    // A page whose every row was a near miss of the machine search: go on
    // until there is something to show or nothing left.
    else if (page.entries.empty() && m_next)
        Async::fireAndForget(_readPage(generation, m_next));
}

void LogPageModel::setLoading(bool loading) {
    // Emits loadingChanged only when the flag actually changes.
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged(loading);
}

QString LogPageModel::shownMessage(int row) const {
    return LogSearch::withMachineNames(entry(row).message, m_machines);
}

int LogPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int LogPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const LogEntry& shown = m_entries[std::size_t(index.row())];
    if (role == LevelColourRole)
        return levelColour(shown.level);
    // Only an error or a stack trace counts as details; the decoration and HasDetailsRole both use
    // this flag.
    const bool hasDetails = shown.error.has_value() || shown.stackTrace.has_value();
    if (role == HasDetailsRole)
        return hasDetails;
    // The information mark of a record that carries an error or a stack.
    if (role == Qt::DecorationRole)
        return index.column() == MessageColumn && hasDetails
                   ? QVariant(Icons::info(Theme::hintText()))
                   : QVariant();
    const bool text =
        role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole;
    // Among the non-text roles, only the level column's foreground is given, which tints the level
    // name in its colour.
    if (!text)
        return role == Qt::ForegroundRole && index.column() == LevelColumn
                   ? QVariant(levelColour(shown.level))
                   : QVariant();
    switch (index.column()) {
    case TimeColumn:
        return dateTime(shown.timestamp);
    case LevelColumn:
        return shown.level;
    case LoggerColumn:
        return shown.loggerName;
    default: {
        QString message = shownMessage(index.row());
        // Screen readers and tooltips are told that an error is attached; the plain display text
        // is left as it is.
        if (role != Qt::DisplayRole && shown.error)
            message += QStringLiteral(" (con detalle de error)");
        return message;
    }
    }
}

QVariant LogPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Fecha y hora");
    case LevelColumn:
        return QStringLiteral("Nivel");
    case LoggerColumn:
        return QStringLiteral("Origen");
    case MessageColumn:
        return QStringLiteral("Mensaje");
    default:
        return {};
    }
}

bool LogPageModel::canFetchMore(const QModelIndex& parent) const {
    // Requires a cursor from the last page and no read running, so scrolling cannot start two
    // reads of the same page at once.
    return !parent.isValid() && m_next.has_value() && !m_loading;
}

void LogPageModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        Async::fireAndForget(_readPage(m_generation, m_next));
}

QColor LogPageModel::levelColour(const QString& level) {
    const QString upper = level.toUpper();
    if (upper == QStringLiteral("SEVERE") || upper == QStringLiteral("SHOUT"))
        return Theme::error();
    if (upper == QStringLiteral("WARNING"))
        return Theme::warning();
    if (upper == QStringLiteral("INFO"))
        return Theme::info();
    return Theme::hintText();
}

QString LogPageModel::dateTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
