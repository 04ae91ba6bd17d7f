#pragma once

#include "core/platform/guarded_connection.h"
#include "core/platform/server_request.h"
#include "core/platform/server_response.h"

#include <QAbstractHttpServer>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class GuardedTcpServer;

// HTTP server for peers on the LAN: Qt's HTTP parsing over a GuardedTcpServer,
// with every request turned into a ServerRequest value and answered by one
// task; answers that are ready at once are written at once, later ones still
// in request order. HEAD answers carry no body; "Connection: close" is honoured.
class LanHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // Takes the request by value: the task may outlive the parser's request.
    using Handler = std::function<QCoro::Task<ServerResponse>(ServerRequest)>;

    LanHttpServer(Handler handler, RejectionHandler onRejection, ConnectionLimits limits = {},
                  QObject* parent = nullptr);
    ~LanHttpServer() override;

    // False with the reason in error when the port cannot be bound.
    bool start(const QHostAddress& address, quint16 port, QString* error);
    // The bound port, 0 when not listening.
    quint16 port() const;

    // Method, path and query come from the request line as received when it is
    // known: the parser turns an unknown spelling of a method into "Unknown",
    // percent-decodes the path and reads "//x/y" as a host.
    static ServerRequest toServerRequest(const QHttpServerRequest& request,
                                         const std::optional<QByteArray>& requestLine = {});

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler m_handler;
    RejectionHandler m_onRejection;
    ConnectionLimits m_limits;
    QPointer<GuardedTcpServer> m_tcpServer;
};
