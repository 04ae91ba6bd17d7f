/*
 * A list model over a vector of log records, replaced wholesale by setEntries under a model reset.
 * data maps each row to its fields through custom roles for LogEntryDelegate, with the time given
 * as local "HH:mm:ss" and the colour derived from the level.
 */
#include "ui/screens/widgets/log_entry_list_model.h"

#include "ui/theme/theme.h"

int LogEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LogEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LogEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.message;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // Accessibility and tooltips get the whole record on one line, e.g. "09:15:02 INFO net:
        // connected".
        return timeOnly(entry.timestamp) + QLatin1Char(' ') + entry.level + QLatin1Char(' ') +
               entry.loggerName + QStringLiteral(": ") + entry.message;
    case TimeRole:
        return timeOnly(entry.timestamp);
    case LevelRole:
        return entry.level;
    case LevelColourRole:
        return levelColour(entry.level);
    case LoggerRole:
        return entry.loggerName;
    case MessageRole:
        return entry.message;
    case HasDetailsRole:
        // True when either an error or a stack trace is present.
        return entry.error.has_value() || entry.stackTrace.has_value();
    default:
        return {};
    }
}

void LogEntryListModel::setEntries(std::vector<LogEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

QColor LogEntryListModel::levelColour(const QString& level) {
    // Upper-casing first makes "warning", "Warning" and "WARNING" match alike.
    const QString upper = level.toUpper();
    if (upper == QStringLiteral("SEVERE") || upper == QStringLiteral("SHOUT"))
        return Theme::error();
    if (upper == QStringLiteral("WARNING"))
        return Theme::warning();
    if (upper == QStringLiteral("INFO"))
        return Theme::info();
    return Theme::hintText();
}

QString LogEntryListModel::timeOnly(const QDateTime& time) {
    // Converts to local time first, so the clock shown follows the local time zone rather than the
    // zone the timestamp carries.
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}
