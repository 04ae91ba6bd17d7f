#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

struct HttpRequest {
    QByteArray method = "GET";
    // http or https.
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Total time limit from connecting to the last byte of the answer (scaled
    // by Async::setTimeScale in tests).
    std::chrono::milliseconds timeout{10000};
    // The local address to send from; null lets the system choose. A
    // simulated board reports from its own address.
    QHostAddress localAddress;
};

struct HttpResponse {
    enum class Failure { None, Timeout, Network };

    // HTTP status of the answer, 0 when no answer arrived.
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Failure failure = Failure::None;
    // The transport's own text for a failure.
    QString errorText;
    // The connection stood and the request went out on it. Without an answer
    // the peer may still have acted on it; before that it surely did not.
    bool requestSent = false;

    bool received() const { return failure == Failure::None; }
    bool timedOut() const { return failure == Failure::Timeout; }
    bool inDoubt() const { return !received() && requestSent; }
    bool isSuccess() const { return received() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

// Every request travels once on a connection of its own (HTTP/1.1,
// Connection: close) under one total deadline; nothing is ever sent again
// behind the caller's back, which a general-purpose HTTP stack does when a
// connection closes before the answer. Any status is returned with its body.
class HttpClient {
public:
    static QCoro::Task<HttpResponse> send(HttpRequest request);
    // "localhost" or a loopback address: the only hosts plain HTTP may reach
    // when a secret or a program travels (the simulators run there).
    static bool isLoopbackHost(const QString& host);
};
