#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Total time limit from sending to the last byte of the answer (scaled by
    // Async::setTimeScale in tests).
    std::chrono::milliseconds timeout{10000};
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

    bool received() const { return failure == Failure::None; }
    bool timedOut() const { return failure == Failure::Timeout; }
    bool isSuccess() const { return received() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

// One long-lived network manager. Every request has a total deadline; any
// status is returned with its body, and a time-out is told apart from other
// transport failures.
class HttpClient {
public:
    static QCoro::Task<HttpResponse> send(HttpRequest request);
    static QNetworkAccessManager& manager();
    // "localhost" or a loopback address: the only hosts plain HTTP may reach
    // when a secret or a program travels (the simulators run there).
    static bool isLoopbackHost(const QString& host);
};
