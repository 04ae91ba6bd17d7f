#pragma once

#include "core/platform/http_client.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QTcpSocket;

// One request and its answer on a connection of its own: connect, write the
// request once, read the answer, close. Tells "never left" (refused,
// unreachable, no connection within the limit, TLS refused) apart from "left,
// then no answer" (closed, reset, past the limit), which the peer may have
// acted on.
// The request's timeout is taken as it is; HttpClient scales it for tests.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    static QCoro::Task<HttpResponse> run(HttpRequest request);
    ~HttpExchange() override;

signals:
    void finished();

private:
    explicit HttpExchange(HttpRequest request);
    void start();
    void onConnected();
    void onReadyRead();
    void onClosed();
    void readAnswer(bool peerClosed);
    void fail(HttpResponse::Failure failure, const QString& text);
    void finish();

    HttpRequest m_request;
    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_deadline;
    QByteArray m_buffer;
    HttpResponse m_response;
    bool m_done = false;
};
