#pragma once

#include "core/models/machine.h"
#include "support/simulated_cloud.h"

#include <QDateTime>
#include <memory>

class MachineController;
class ScreensController;
class TicketsBloc;

// An agency with a little of everything for tests that show whole screens:
// the controllers and blocs the screens find in the registry, the cloud
// simulator, two machines (the given board and one without an address), a
// keep-alive, a delivered and a failed credit, an unpaid and a paid prize and
// log records with and without an error. Create it after TempAppDirs.
class SampleAgency {
public:
    SampleAgency();
    ~SampleAgency();

    // Stores the data, the board's records dated `now`.
    void seed(const Machine& board, const QString& linkToken, const QDateTime& now);

    SimulatedCloud cloud;
    std::shared_ptr<ScreensController> screens;
    std::shared_ptr<MachineController> machines;
    std::shared_ptr<TicketsBloc> tickets;
};
