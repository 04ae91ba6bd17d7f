#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <functional>

class QColor;
class QHBoxLayout;
class QIcon;

// The technician's test rows: a credit for a board to fetch, a prize. Each
// press asks first, naming what it creates, then stores one marked as a test
// row (never uploaded or counted) and says its id; the cleanup removes them.
class TestActionsPanel : public QFrame {
    Q_OBJECT
public:
    explicit TestActionsPanel(QWidget* parent = nullptr);

    QCoro::Task<void> _deleteTestRows();

signals:
    void messageRequested(const QString& text, const QColor& colour, int durationMs);

private:
    struct TestRow {
        const char* buttonName;
        QString label;
        // The question asked first: what will be created.
        QString question;
        // "<stored><id>" or "<failed><error>"
        QString stored;
        QString failed;
        // Stores the row and returns its id.
        std::function<QCoro::Task<qint64>()> store;
    };

    void _addAction(QHBoxLayout* row, const QIcon& icon, TestRow action);
    QCoro::Task<void> _run(TestRow action);
};
