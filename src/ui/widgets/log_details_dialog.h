#pragma once

#include "core/models/log_entry.h"

#include <QDialog>

class QVBoxLayout;

// One stored log record in full: time, level, logger, message, and the error
// and stack trace when the record has them.
class LogDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // `shownMessage` is the message as the list shows it (board addresses
    // named as machines); when it differs, the stored one follows it.
    explicit LogDetailsDialog(const LogEntry& entry, QWidget* parent = nullptr,
                              const QString& shownMessage = {});

    // Opens modally without blocking the caller; frees itself when closed.
    static LogDetailsDialog* showEntry(QWidget* parent, const LogEntry& entry,
                                       const QString& shownMessage = {});

    // Local date and time, "yyyy-MM-dd HH:mm:ss".
    static QString _formatTimestamp(const QDateTime& time);

private:
    void _buildDetailRow(const QString& label, const QString& value, bool isMultiline = false);

    QVBoxLayout* m_rows;
};
