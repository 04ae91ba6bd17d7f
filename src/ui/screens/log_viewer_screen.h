#pragma once

#include "core/models/log_entry.h"
#include "core/models/log_query.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class LogPageModel;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QStackedWidget;
class QTableView;

// The stored log records, newest first, with the date and time of each,
// searched by text, machine (number, name or address), date range and
// level; the whole store is reachable page by page. One record opens in
// full, and every stored record but the audit trail can be deleted. A page of
// its own above the root shell: "Volver" returns to the screen below as it
// was left.
class LogViewerScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList levelsOffered = {
        QStringLiteral("ALL"), QStringLiteral("INFO"), QStringLiteral("WARNING"),
        QStringLiteral("SEVERE"), QStringLiteral("SHOUT")};

    explicit LogViewerScreen(QWidget* parent = nullptr);

    const std::vector<LogEntry>& entries() const;
    bool isLoading() const;
    // None stands for "ALL".
    std::optional<QString> levelFilter() const { return m_levelFilter; }
    // The query of the list shown.
    const LogQuery& query() const;

    // Searches with what the filter bar holds.
    void _loadLogs();
    QCoro::Task<void> _search();
    void _showLogDetails(int row);
    QCoro::Task<void> _clearAllLogs();
    static QString _formatTimestamp(const QDateTime& time);
    static QColor _getLevelColor(const QString& level);

private:
    QWidget* buildHeader();
    QWidget* buildFilters();
    void buildTable();
    void showBody();

    LogPageModel* m_model;
    QLineEdit* m_text = nullptr;
    QLineEdit* m_machine = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_levels = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QTableView* m_table = nullptr;
    std::optional<QString> m_levelFilter;
    // Grows with every search: the machine look-up of an older one is dropped.
    quint64 m_searches = 0;
    bool m_lookingUp = false;
};
