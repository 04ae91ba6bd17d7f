#pragma once

#include "core/platform/one_at_a_time.h"
#include "core/services/machine_figures_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <vector>

// Keeps the cards' figures current: read once for the boards given, then
// again shortly after credits or prizes change (a burst of changes costs one
// read) and when the day turns. Reads run off the event loop, one at a time;
// changes during a read bring one more read after it.
class MachineFiguresWatch : public QObject {
    Q_OBJECT
public:
    // From the first change to the read that shows it.
    static constexpr std::chrono::milliseconds gatherTime{100};

    explicit MachineFiguresWatch(QObject* parent = nullptr);

    // Reads the figures of these boards (machine ids as they report them).
    void setMachineIds(std::vector<QString> machineIds);
    const std::vector<QString>& machineIds() const { return m_machineIds; }
    // Zero figures for a board not read (yet).
    MachineFigures figuresOf(const QString& machineId) const;

signals:
    void figuresChanged();

private:
    void _gather();
    void _scheduleDayTurn();
    QCoro::Task<void> _read();

    std::vector<QString> m_machineIds;
    MachineFiguresService::FiguresByMachine m_figures;
    QTimer m_gather;
    QTimer m_dayTurn;
    OneAtATime m_reads;
};
