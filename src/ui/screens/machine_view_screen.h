#pragma once

#include "core/models/machine_report.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class CreditBloc;
class MachineCreditsModel;
class QComboBox;
class QLabel;
class QTableView;

// One machine as the technician needs it to answer "why did it get no
// credit?": its name and address, its board's firmware and last keep-alive
// (marked when the board went quiet), its latest credits with their state and
// reason, its failed and in-doubt counts, and the retry, void and settlement
// each credit's state allows. A page above the root shell, reached with
// administrative access; "Volver" returns to the screen below.
class MachineViewScreen : public QWidget {
    Q_OBJECT
public:
    explicit MachineViewScreen(std::optional<qint64> machineNumber = std::nullopt,
                               QWidget* parent = nullptr);

    const std::optional<MachineReport>& report() const { return m_report; }
    bool isLoading() const { return m_loading; }
    // A figure as shown, by its object name ("machineViewKeepAlive", ...).
    QString figure(const char* name) const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _act(int row, int column);

private:
    QWidget* buildHeader();
    QLabel* addFigure(class QGridLayout* grid, const char* name, const QString& label);
    void showReport();
    void onCreditState();

    std::vector<Machine> m_machines;
    std::shared_ptr<CreditBloc> m_bloc;
    MachineCreditsModel* m_credits;
    QComboBox* m_choice = nullptr;
    QTableView* m_table = nullptr;
    std::optional<MachineReport> m_report;
    bool m_loading = false;
    quint64 m_requests = 0;
};
