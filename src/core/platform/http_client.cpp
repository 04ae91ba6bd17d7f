/*
 * Sends requests through HttpExchange after scaling the timeout for tests; header returns the
 * first field whose name matches case-insensitively, or an empty array when none does.
 */
#include "core/platform/http_client.h"

#include "core/platform/async.h"
#include "core/platform/http_exchange.h"

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    request.timeout = Async::scaled(request.timeout);
    co_return co_await HttpExchange::run(std::move(request));
}

bool HttpClient::isLoopbackHost(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}
