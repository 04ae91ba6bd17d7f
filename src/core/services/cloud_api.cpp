/*
 * Builds and sends authenticated requests to the cloud backend and decodes its JSON answers.
 * request composes the URL from the deployment base address, the endpoint path and an optional
 * percent-encoded segment. It then adds the bearer token, a JSON content type when there is a
 * body, and the endpoint's extra header when set. send and sendEncoded build a request and pass it
 * to sent, which turns timeouts and missing responses into exceptions. A received response of any
 * status is returned to the caller.
 */
#include "core/services/cloud_api.h"

#include "core/platform/deployment.h"

#include <QUrl>

namespace {

QString describe(const CloudEndpoint& endpoint) {
    // Method and path, used to name the endpoint in error texts.
    return QString::fromLatin1(endpoint.method) + QLatin1Char(' ') + endpoint.path;
}

QUrl endpointUrl(const CloudEndpoint& endpoint, const QString& pathSegment) {
    QString base = Deployment::require(Deployment::cloudBaseUrl);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString address = base + endpoint.path;
    if (!pathSegment.isEmpty())
        address += QString::fromLatin1(QUrl::toPercentEncoding(pathSegment));
    // StrictMode makes a malformed address invalid instead of fixing it up.
    const QUrl url(address, QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    // The bearer token must not cross a network in clear.
    const bool localPlain =
        url.scheme() == QLatin1String("http") && HttpClient::isLoopbackHost(url.host());
    // Rejects an invalid URL, a missing host, or plain http to any host that is not loopback; the
    // error names the deployment key and the base used.
    if (!url.isValid() || url.host().isEmpty() || !(secure || localPlain))
        throw DeploymentError(
            QStringLiteral("El valor de despliegue \"%1\" no es una dirección HTTPS válida: %2")
                .arg(Deployment::cloudBaseUrl, base));
    return url;
}

} // namespace

HttpRequest CloudApi::request(const CloudEndpoint& endpoint, const std::optional<Json>& body,
                              const QString& pathSegment) {
    HttpRequest request;
    request.method = endpoint.method;
    request.url = endpointUrl(endpoint, pathSegment);
    request.timeout = endpoint.timeout;
    // The token is read from the deployment values on every request.
    request.headers.append(
        qMakePair(QByteArray("Authorization"),
                  "Bearer " + Deployment::require(Deployment::cloudApiToken).toUtf8()));
    if (body) {
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = QByteArray::fromStdString(body->dump());
    }
    if (!endpoint.extraHeader.isEmpty())
        request.headers.append(qMakePair(endpoint.extraHeader, endpoint.extraHeaderValue));
    return request;
}

namespace {

QCoro::Task<HttpResponse> sent(CloudEndpoint endpoint, HttpRequest request) {
    HttpResponse response = co_await HttpClient::send(std::move(request));
    // Timeout is checked before received; the seconds come from integer division of the timeout's
    // count, so 2500 gives "2 s".
    if (response.timedOut())
        throw TimeoutError(QStringLiteral("Tiempo de espera agotado (%1 s): %2")
                               .arg(endpoint.timeout.count() / 1000)
                               .arg(describe(endpoint)));
    if (!response.received())
        throw CloudError(QStringLiteral("Sin conexión con el servidor (%1): %2")
                             .arg(describe(endpoint), response.errorText));
    co_return response;
}

} // namespace

QCoro::Task<HttpResponse> CloudApi::send(CloudEndpoint endpoint, std::optional<Json> body,
                                         QString pathSegment) {
    HttpRequest built = request(endpoint, body, pathSegment);
    co_return co_await sent(std::move(endpoint), std::move(built));
}

QCoro::Task<HttpResponse> CloudApi::sendEncoded(CloudEndpoint endpoint, QByteArray jsonBody) {
    // An empty object is passed so request adds the JSON content type; the body is then replaced
    // with the given bytes unchanged.
    HttpRequest built = request(endpoint, Json::object());
    built.body = std::move(jsonBody);
    co_return co_await sent(std::move(endpoint), std::move(built));
}

Json CloudApi::decode(const QByteArray& body) {
    try {
        return Json::parse(body.constBegin(), body.constEnd());
    } catch (const Json::parse_error& error) {
        throw CloudError(QStringLiteral("Respuesta del servidor no es JSON: ") +
                         QString::fromUtf8(error.what()));
    }
}

Json CloudApi::decodeObject(const QByteArray& body) {
    Json json = decode(body);
    // Arrays and scalars parse as valid JSON but are refused here.
    if (!json.is_object())
        throw CloudError(QStringLiteral("Respuesta del servidor no es un objeto JSON"));
    return json;
}
