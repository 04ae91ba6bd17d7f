/*
 * Tests how CloudApi turns deployment values and an endpoint into an HTTP request: validation
 * before sending, URL and segment encoding, headers and per-endpoint timeouts. It also covers the
 * error texts that separate a timeout from a refused connection, and decodeObject, which accepts
 * only a JSON object.
 */
#include "core/platform/deployment.h"
#include "core/services/cloud_api.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/simulated_cloud.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace {
using Endpoint = CloudSimulator::Endpoint;
using Fault = CloudSimulator::Fault;

// Returns the message of any std::exception thrown by call, or an empty string when nothing is
// thrown, so a call that unexpectedly succeeds fails the contains check.
QString errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
} // namespace

// Each case lacks one value or gives a base URL without https. The error names the missing key in
// quotes, and both http and a scheme-less host are rejected.
TEST(CloudApi, MissingOrUnsafeDeploymentValuesFailBeforeAnythingIsSent) {
    TempAppDirs dirs;
    LogCapture log;
    SimulatedCloud cloud;
    const struct {
        QMap<QString, QString> values;
        const char* error;
    } cases[] = {
        {{{Deployment::cloudApiToken, SimulatedCloud::token}}, "\"cloudBaseUrl\""},
        {{{Deployment::cloudBaseUrl, cloud->baseUrl()}}, "\"cloudApiToken\""},
        // The token never crosses a network in clear.
        {{{Deployment::cloudBaseUrl, "http://backend.example.com"},
          {Deployment::cloudApiToken, SimulatedCloud::token}},
         "no es una dirección HTTPS válida"},
        {{{Deployment::cloudBaseUrl, "backend.example.com"},
          {Deployment::cloudApiToken, SimulatedCloud::token}},
         "no es una dirección HTTPS válida"},
    };
    for (const auto& c : cases) {
        Deployment::setValuesForTests(c.values);
        const QString error = errorOf([] { awaitTask(CloudApi::send(CloudEndpoints::auditTime)); });
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
    // No case reached the simulator, so validation happens before any connection is made.
    EXPECT_TRUE(cloud->requests().empty());
}

// The trailing slash of the base URL does not double the slash before "api". The extra argument
// becomes one path segment with "/" and "?" percent-encoded, so it cannot climb the path or start
// a query.
TEST(CloudApi, RequestsCarryTheEndpointsHeadersAndOneEncodedSegment) {
    TempAppDirs dirs;
    Deployment::setValuesForTests({{Deployment::cloudBaseUrl, "https://backend.example.com/"},
                                   {Deployment::cloudApiToken, "secret"}});
    const HttpRequest resolve = CloudApi::request(CloudEndpoints::resolveAgencia, {}, "12/../x?y");
    EXPECT_EQ(resolve.url.toString(QUrl::FullyEncoded),
              "https://backend.example.com/api/agencias/resolve/12%2F..%2Fx%3Fy");
    EXPECT_EQ(resolve.method, "GET");
    EXPECT_TRUE(resolve.body.isEmpty());
    // Headers come in this order, with the token behind "Bearer".
    EXPECT_EQ(resolve.headers,
              (QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer secret"},
                                                    {"Content-Type", "application/json"}}));

    const HttpRequest install =
        CloudApi::request(CloudEndpoints::installAgencia, Json::object(), "1001");
    EXPECT_EQ(install.url.path(), "/api/agencias/install/1001");
    // An empty object body is sent as "{}", while a request without a body stays empty.
    EXPECT_EQ(install.body, "{}");
    EXPECT_EQ(install.timeout, std::chrono::seconds(30));

    const HttpRequest history = CloudApi::request(CloudEndpoints::bancaTransactions, {}, "1001");
    // The transaction history request adds an accept header as the last header.
    EXPECT_EQ(history.headers.last(), (QPair<QByteArray, QByteArray>{"accept", "text/plain"}));
    EXPECT_EQ(CloudApi::request(CloudEndpoints::machineKeepAlives).timeout,
              std::chrono::seconds(20));
    EXPECT_EQ(CloudApi::request(CloudEndpoints::auditTime).timeout, std::chrono::seconds(15));
}

// A timeout message carries the limit in seconds plus method and path. A refusal message starts
// with a fixed prefix followed by a detail.
TEST(CloudApi, TimeoutAndLostConnectionAreToldApart) {
    TempAppDirs dirs;
    SimulatedCloud cloud;
    cloud->setFault(Endpoint::AuditTime, Fault::Delay);
    EXPECT_EQ(errorOf([] { awaitTask(CloudApi::send(CloudEndpoints::auditTime)); }),
              "Tiempo de espera agotado (15 s): GET /api/audit/time");
    cloud->setFault(Endpoint::AuditTime, Fault::Refuse);
    EXPECT_TRUE(errorOf([] {
                    awaitTask(CloudApi::send(CloudEndpoints::auditTime));
                }).startsWith("Sin conexión con el servidor (GET /api/audit/time): "));

    EXPECT_THROW(CloudApi::decodeObject("<html>"), CloudError);
    // Valid JSON that is not an object, such as an array, is rejected like non-JSON.
    EXPECT_THROW(CloudApi::decodeObject("[1]"), CloudError);
    EXPECT_EQ(CloudApi::decodeObject(R"({"a":1})"), (Json{{"a", 1}}));
}
