/*
 * Starts the cloud simulator on loopback and points the cloud deployment values at it with its
 * token. It shortens time to 0.05 and restores the normal time scale on destruction.
 */
#include "support/simulated_cloud.h"

#include "core/platform/async.h"
#include "core/platform/deployment.h"

#include <stdexcept>

SimulatedCloud::SimulatedCloud()
    : m_simulator(token) {
    // Failing to listen throws, so no test runs against a simulator that cannot receive requests.
    if (!m_simulator.listen())
        throw std::runtime_error("the cloud simulator cannot listen on loopback");
    Deployment::setValuesForTests(
        {{Deployment::cloudBaseUrl, m_simulator.baseUrl()}, {Deployment::cloudApiToken, token}});
    Async::setTimeScale(0.05);
}

SimulatedCloud::~SimulatedCloud() {
    Async::setTimeScale(1.0);
}

std::vector<Json> SimulatedCloud::bodies(CloudSimulator::Endpoint endpoint) const {
    std::vector<Json> result;
    // Keeps only each request's parsed JSON, in the order the simulator lists them.
    for (const auto& request : m_simulator.requests(endpoint))
        result.push_back(request.json);
    return result;
}
