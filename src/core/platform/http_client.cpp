#include "core/platform/http_client.h"

#include "core/platform/async.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QNetworkAccessManager& HttpClient::manager() {
    static QNetworkAccessManager* instance = [] {
        auto* created = new QNetworkAccessManager();
        // Boards are on the LAN and the backend is reached directly; a proxy
        // from the environment must not capture either.
        created->setProxy(QNetworkProxy::NoProxy);
        created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return created;
    }();
    return *instance;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<QNetworkReply> reply =
        manager().sendCustomRequest(networkRequest, request.method, request.body);
    auto deadlineFired = std::make_shared<bool>(false);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.data(), [reply, deadlineFired] {
        *deadlineFired = true;
        if (reply)
            reply->abort();
    });
    deadline.start(Async::scaled(request.timeout));

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    deadline.stop();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*deadlineFired) {
        response.failure = HttpResponse::Failure::Timeout;
        response.errorText = QStringLiteral("tiempo de espera agotado");
    } else if (status.isValid()) {
        response.status = status.toInt();
        response.body = reply->readAll();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
    } else {
        response.failure = HttpResponse::Failure::Network;
        response.errorText = reply->errorString();
    }
    reply->deleteLater();
    co_return response;
}

bool HttpClient::isLoopbackHost(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}
