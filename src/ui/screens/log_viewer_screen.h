#pragma once

#include "core/models/log_entry.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class LogEntryListModel;
class QComboBox;
class QListView;
class QStackedWidget;

// The stored log records, newest first, filtered by level; one record opens
// in full, and every stored record can be deleted. A page of its own above
// the root shell: "Volver" returns to the screen below as it was left.
class LogViewerScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList levelsOffered = {
        QStringLiteral("ALL"), QStringLiteral("INFO"), QStringLiteral("WARNING"),
        QStringLiteral("SEVERE"), QStringLiteral("SHOUT")};

    explicit LogViewerScreen(QWidget* parent = nullptr);

    const std::vector<LogEntry>& entries() const;
    bool isLoading() const { return m_loading; }
    // None stands for "ALL".
    std::optional<QString> levelFilter() const { return m_levelFilter; }

    void _loadLogs();
    QCoro::Task<void> _readLogs();
    void _showLogDetails(const LogEntry& entry);
    QCoro::Task<void> _clearAllLogs();
    static QString _formatTimeOnly(const QDateTime& time);
    static QString _formatTimestamp(const QDateTime& time);
    static QColor _getLevelColor(const QString& level);

private:
    QWidget* buildHeader();
    void showBody();

    LogEntryListModel* m_model;
    QComboBox* m_levels = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QListView* m_list = nullptr;
    bool m_loading = false;
    // Grows with every load: an older answer is not shown.
    quint64 m_requests = 0;
    std::optional<QString> m_levelFilter;
};
