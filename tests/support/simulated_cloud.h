#pragma once

#include "simulators/cloud_simulator.h"

#include <QString>

// The cloud simulator on loopback with the deployment values pointing at it
// and every time limit shortened twentyfold (a 30 s limit passes in 1.5 s).
// Create it after TempAppDirs, which clears the deployment values.
class SimulatedCloud {
public:
    static inline const QString token = QStringLiteral("sim-token-0123456789abcdefghijklmnopqrst");

    SimulatedCloud();
    ~SimulatedCloud();

    CloudSimulator& operator*() { return m_simulator; }
    CloudSimulator* operator->() { return &m_simulator; }

    // Requests the simulator received for one endpoint, as parsed JSON bodies.
    std::vector<Json> bodies(CloudSimulator::Endpoint endpoint) const;

private:
    CloudSimulator m_simulator;
};
