#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>

class QAbstractButton;
class QLabel;

// The maintenance actions: restart, sync and repair are run by the screen
// (they reload what it shows); the backup runs here, with its last copy.
class SystemActionsPanel : public QFrame {
    Q_OBJECT
public:
    explicit SystemActionsPanel(QWidget* parent = nullptr);

    void redrawBackup();

signals:
    void restartRequested();
    void syncRequested();
    void repairRequested();

private:
    QCoro::Task<void> _backupNow();

    QLabel* m_lastBackup = nullptr;
    QAbstractButton* m_backupButton = nullptr;
};
