#pragma once

#include "core/models/machine_figures.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <map>
#include <vector>

// The figures of the home screen's cards, per board machine id: a few seeks
// on the indexes the shift close uses for each machine, never a pass over
// the whole history, so a read costs the same with a year of rows.
class MachineFiguresService {
public:
    using FiguresByMachine = std::map<QString, MachineFigures>;

    // The figures of those boards on that day, read off the event loop; a
    // board without rows has zero figures.
    static QCoro::Task<FiguresByMachine> readFigures(std::vector<QString> machineIds, QDate day);
    // The same on a reading connection, in one snapshot.
    static FiguresByMachine _figuresOn(const QSqlDatabase& db,
                                       const std::vector<QString>& machineIds, const QDate& day);
};
