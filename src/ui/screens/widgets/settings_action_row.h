#pragma once

#include "core/models/machine.h"
#include "core/services/credit_sending_result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

// The administrative actions at the top of the settings screen: agency setup
// with the cloud import, the credit table, deletion of all transactions,
// configuration mode, cards update, the log viewer, the import alone (with
// its conflicts resolved one by one) and the technician's machine view.
//
// The row is a child of its screen: every step after a wait goes on only
// while the row (and so the screen) still exists.
class SettingsActionRow : public QWidget {
    Q_OBJECT
public:
    // The screen's working machine list, unsaved changes included.
    using MachinesSource = std::function<std::vector<Machine>()>;

    static constexpr int iconSize = 32;

    explicit SettingsActionRow(MachinesSource machines, QWidget* parent = nullptr);

    std::optional<QString> supModeActiveMachineIp() const { return m_supModeActiveMachineIp; }
    // The screen's copy of the setting; redraws the configuration-mode button.
    void setSupModeActiveMachineIp(const std::optional<QString>& ip);

    QCoro::Task<void> _openAgencySetup();
    QCoro::Task<void> _importTransactionsFromCloud();
    // "Importar transacciones": the import alone, to repeat a failed one.
    QCoro::Task<void> _importTransactions();
    QCoro::Task<void> _openCreditConfig();
    QCoro::Task<void> _deleteAllTransactions();
    QCoro::Task<void> _toggleSupMode();
    QCoro::Task<void> _requestCardsUpdate();
    void _openLogViewer();
    void _openMachineView();

signals:
    // After a confirmed switch; the setting is already stored.
    void supModeActiveMachineIpChanged();

private:
    using MachineCommand = std::function<QCoro::Task<CreditSendingResult>(const QString& machineId,
                                                                          const QString& ip)>;
    // What an action sends to the machine chosen for it, and what follows
    // from the board's confirmation.
    struct BoardCommand {
        MachineCommand send;
        // Runs on a confirmed answer, even when the row is gone meanwhile.
        std::function<void()> confirmed;
    };
    // One action on one board: choose picks the machine among the configured
    // ones (nullopt: nothing to do), commandFor says what goes to it.
    struct BoardAction {
        std::function<QCoro::Task<std::optional<Machine>>(std::vector<Machine>)> choose;
        QString progressText;
        std::function<BoardCommand(const Machine&)> commandFor;
        // How the audit trail names the command.
        QString what;
    };

    // Choose the machine, send the command behind a progress card, show the
    // board's answer. The shared flow of the actions that talk to a board.
    QCoro::Task<void> runBoardAction(BoardAction action);
    // One command to the chosen board, behind a progress card. Errors are shown here;
    // nullopt when nothing came back to report. The board's answer comes back
    // even when the row is gone meanwhile: callers check before touching it.
    QCoro::Task<std::optional<CreditSendingResult>>
    sendToMachine(Machine machine, QString progressText, MachineCommand command);
    QCoro::Task<std::optional<Machine>> chooseCardsUpdateMachine(std::vector<Machine> machines);
    BoardCommand supModeSwitchFor(const Machine& machine);
    // The switch the board confirmed: stored, and shown while the row exists.
    static void keepSupModeSwitch(QPointer<SettingsActionRow> row, std::optional<QString> ip);
    QPushButton* addAction(const QString& name, const QString& tip, const QIcon& icon,
                           std::function<void()> action);
    void redrawSupModeButton();

    MachinesSource m_machines;
    std::optional<QString> m_supModeActiveMachineIp;
    QPushButton* m_supModeButton = nullptr;
};
