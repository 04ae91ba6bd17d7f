#pragma once

#include "simulators/cloud_simulator.h"

#include <QString>

// The cloud simulator on loopback with the deployment values pointing at it
// and every time limit shortened twentyfold (a 30 s limit passes in 1.5 s).
// Create it after TempAppDirs, which clears the deployment values.
// One scripted misbehaviour of an endpoint, for tables of failure cases.
struct CloudScript {
    const char* name;
    CloudSimulator::Fault fault = CloudSimulator::Fault::None;
    // A fixed answer when not 0.
    int status = 0;
    QByteArray body = {};
};

class SimulatedCloud {
public:
    static inline const QString token = QStringLiteral("sim-token-0123456789abcdefghijklmnopqrst");

    SimulatedCloud();
    ~SimulatedCloud();

    CloudSimulator& operator*() { return m_simulator; }
    CloudSimulator* operator->() { return &m_simulator; }

    // Clears every earlier script, then scripts this endpoint.
    void script(CloudSimulator::Endpoint endpoint, const CloudScript& script);

    // Requests the simulator received for one endpoint, as parsed JSON bodies.
    std::vector<Json> bodies(CloudSimulator::Endpoint endpoint) const;

private:
    CloudSimulator m_simulator;
};
