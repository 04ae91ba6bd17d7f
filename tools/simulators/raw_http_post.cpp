/*
 * Builds one plain-HTTP JSON POST with the given Authorization header and sends it through
 * HttpExchange from the chosen source address. It then copies the status, body and error text into
 * the answer.
 */
#include "simulators/raw_http_post.h"

#include "core/platform/http_exchange.h"

QCoro::Task<RawHttpPost::Answer> RawHttpPost::send(QHostAddress source, QString host, quint16 port,
                                                   QByteArray path, QByteArray authorization,
                                                   QByteArray body,
                                                   std::chrono::milliseconds limit) {
    HttpRequest request;
    request.method = "POST";
    request.url.setScheme(QStringLiteral("http"));
    request.url.setHost(host);
    request.url.setPort(port);
    request.url.setPath(QString::fromUtf8(path));
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", authorization}};
    request.body = std::move(body);
    // The simulator's own limit, not scaled like the program's.
    request.timeout = limit;
    request.localAddress = std::move(source);
    // The coroutine waits here until the exchange finishes or the limit passes.
    HttpResponse response = co_await HttpExchange::run(std::move(request));
    Answer answer;
    answer.status = response.status;
    answer.body = std::move(response.body);
    answer.error = response.errorText;
    co_return answer;
}
