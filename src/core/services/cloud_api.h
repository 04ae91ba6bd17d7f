#pragma once

#include "core/platform/app_error.h"
#include "core/platform/http_client.h"
#include "core/platform/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// A call to the cloud backend that got no usable answer: no connection, past
// its time limit, or an answer that is not of the expected form.
class CloudError : public AppError {
public:
    using AppError::AppError;
};

// One call of the cloud backend: method, path, time limit and the extra
// header it carries.
struct CloudEndpoint {
    QByteArray method;
    QString path;
    std::chrono::milliseconds timeout;
    QByteArray extraHeader;
    QByteArray extraHeaderValue;
};

namespace CloudEndpoints {
using namespace std::chrono_literals;
inline const CloudEndpoint syncTransactions{
    "POST", QStringLiteral("/api/transactions/sync"), 30s, {}, {}};
inline const CloudEndpoint updatePaid{
    "POST", QStringLiteral("/api/transactions/update-paid"), 30s, {}, {}};
inline const CloudEndpoint deleteTransactions{
    "POST", QStringLiteral("/api/transactions/delete"), 30s, {}, {}};
// Followed by the agency id.
inline const CloudEndpoint bancaTransactions{"GET", QStringLiteral("/api/transactions/banca/"), 30s,
                                             "accept", "text/plain"};
inline const CloudEndpoint machineKeepAlives{"POST", QStringLiteral("/api/machine-keepalives"), 20s,
                                             "Accept", "application/json"};
inline const CloudEndpoint auditTime{"GET", QStringLiteral("/api/audit/time"), 15s, "Accept",
                                     "application/json"};
// Followed by the agency code; the backend wants the content type even without a body.
inline const CloudEndpoint resolveAgencia{"GET", QStringLiteral("/api/agencias/resolve/"), 30s,
                                          "Content-Type", "application/json"};
// Followed by the agency code.
inline const CloudEndpoint installAgencia{
    "POST", QStringLiteral("/api/agencias/install/"), 30s, {}, {}};
} // namespace CloudEndpoints

// Addresses the cloud backend from the deployment values: base URL, bearer
// token, the endpoint's headers and time limit. A missing value fails the
// call before anything is sent; there is no built-in host.
class CloudApi {
public:
    // The request for an endpoint; pathSegment (an agency code or id) is
    // appended as one encoded path segment. A body is sent as JSON.
    // Throws DeploymentError when the base URL or the token is missing, or when
    // the base URL would send the token in clear over a network.
    static HttpRequest request(const CloudEndpoint& endpoint, const std::optional<Json>& body = {},
                               const QString& pathSegment = {});

    // Sends the request; any status comes back with its body. Throws
    // DeploymentError as request() does, TimeoutError past the endpoint's
    // limit and CloudError when no answer arrived.
    static QCoro::Task<HttpResponse> send(CloudEndpoint endpoint, std::optional<Json> body = {},
                                          QString pathSegment = {});
    // As send, with a body already encoded as JSON text.
    static QCoro::Task<HttpResponse> sendEncoded(CloudEndpoint endpoint, QByteArray jsonBody);

    // The body as JSON; throws CloudError when it is not JSON.
    static Json decode(const QByteArray& body);
    // The body as a JSON object; throws CloudError otherwise.
    static Json decodeObject(const QByteArray& body);
};
