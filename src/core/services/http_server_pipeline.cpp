#include "core/services/http_server_service.h"

#include "core/platform/async.h"
#include "core/services/http_server_answers.h"
#include "core/services/http_server_state.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

// The pipeline every request passes: the log line, CORS, then the route table.

namespace {

QString requestLogLine(const ServerRequest& request) {
    // Built in one string: this runs for every request.
    struct Field {
        QByteArray name;
        const QByteArray* value;
    };
    QVarLengthArray<Field, 16> fields;
    qsizetype size = request.method.size() + request.path.size() + 8;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            continue;
        fields.append({name.toLower(), &value});
        size += name.size() + value.size() + 4;
    }
    // The server keeps no arrival order of headers; sorted lines compare well.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return a.name < b.name; });
    QString line;
    line.reserve(size + (request.query ? request.query->size() + 1 : 0));
    line += HttpAnswers::logged(QString::fromLatin1(request.method));
    line += QLatin1Char(' ');
    line += HttpAnswers::logged(QStringView(request.path).mid(1).toString());
    if (request.query) {
        line += QLatin1Char('?');
        line += HttpAnswers::logged(*request.query);
    }
    line += QStringLiteral(" - {");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QStringLiteral(", ");
        line += HttpAnswers::logged(QString::fromLatin1(fields[i].name));
        line += QStringLiteral(": ");
        line += HttpAnswers::logged(QString::fromUtf8(*fields[i].value));
    }
    line += QLatin1Char('}');
    return line;
}

QCoro::Task<ServerResponse> answered(ServerResponse response) {
    co_return response;
}

// A handler that answers before it returns, as a task.
template <ServerResponse (*handler)(const ServerRequest&)>
QCoro::Task<ServerResponse> answeredAtOnce(ServerRequest request) {
    co_return handler(request);
}

struct Route {
    const char* method;
    const char* path;
    QCoro::Task<ServerResponse> (*handler)(ServerRequest);
};

const Route routes[] = {
    {"HEAD", "/api/v1/pending-credit", &HttpServerService::_handleGetPendingCredit},
    {"GET", "/api/v1/pending-credit", &HttpServerService::_handleGetPendingCredit},
    {"POST", "/api/v1/win", &HttpServerService::_handlePostWin},
    {"POST", "/api/v1/wins", &HttpServerService::_handlePostWin},
    {"POST", "/api/v1/keepalive", &answeredAtOnce<&HttpServerService::_handleKeepAlive>},
    {"POST", "/api/v1/credit-ack", &HttpServerService::_handleCreditAck},
};

// A refused request's kind: its route (or none) and its status.
QString routeKind(const QByteArray& method, const QString& path, int status) {
    for (const Route& route : routes) {
        if (method.compare(route.method, Qt::CaseInsensitive) == 0 &&
            path == QLatin1String(route.path))
            return QStringLiteral("%1 %2 %3")
                .arg(QLatin1String(route.method), QLatin1String(route.path))
                .arg(status);
    }
    return QStringLiteral("sin ruta %1").arg(status);
}

const QLatin1StringView keepAlivePath("/api/v1/keepalive");

bool isKeepAliveRoute(const ServerRequest& request) {
    return request.path == keepAlivePath &&
           request.method.compare("POST", Qt::CaseInsensitive) == 0;
}

// The request's line, written once its answer is known: an answered request
// at INFO, a refused one within its address's budget (its headers, which a
// peer may vary at will, do not make it a new kind of fault).
QCoro::Task<ServerResponse> loggedOnceAnswered(const HttpServerService::Handler& inner,
                                               ServerRequest request) {
    const QString line = requestLogLine(request);
    const QHostAddress peer = request.remoteAddress;
    const QByteArray method = request.method;
    const QString path = request.path;
    ServerResponse response = co_await inner(std::move(request));
    if (response.status >= 200 && response.status < 300) {
        HttpAnswers::httpServerLogger().info(line);
    } else {
        HttpAnswers::peerLine(LogLevel::INFO, peer, routeKind(method, path, response.status), line);
    }
    co_return response;
}

} // namespace

QCoro::Task<ServerResponse> HttpServerService::handle(ServerRequest request) {
    // Static: the middleware closures must outlive every request they run.
    // The pipeline's task is returned, not awaited in one more frame.
    static const Handler pipeline = _loggingMiddleware(_corsMiddleware(&_routeRequest));
    return pipeline(std::move(request));
}

HttpServerService::Handler HttpServerService::_loggingMiddleware(Handler inner) {
    return [inner = std::move(inner)](ServerRequest request) {
        // Boards report every few seconds: their keep-alives are counted by
        // the handler, not written one line each.
        if (isKeepAliveRoute(request))
            return inner(std::move(request));
        return loggedOnceAnswered(inner, std::move(request));
    };
}

HttpServerService::Handler HttpServerService::_corsMiddleware(Handler inner) {
    return [inner = std::move(inner)](ServerRequest request) -> QCoro::Task<ServerResponse> {
        if (request.method.compare("OPTIONS", Qt::CaseInsensitive) == 0)
            co_return HttpAnswers::withCors(ServerResponse{});
        std::exception_ptr failure;
        try {
            co_return HttpAnswers::withCors(co_await inner(std::move(request)));
        } catch (...) {
            failure = std::current_exception();
        }
        // Handlers answer their own failures; one that escapes still gets a
        // formatted answer, and is logged as uncaught.
        Async::reportUnhandled(failure);
        co_return HttpAnswers::withCors(HttpAnswers::errorAnswer(500, HttpAnswers::internalError));
    };
}

QCoro::Task<ServerResponse> HttpServerService::_routeRequest(ServerRequest request) {
    // The handler's own task is returned, not awaited in one more frame.
    for (const Route& route : routes) {
        if (request.method.compare(route.method, Qt::CaseInsensitive) == 0 &&
            request.path == QLatin1String(route.path))
            return route.handler(std::move(request));
    }
    return answered(ServerResponse::withBody(404, "text/plain; charset=utf-8", "Route not found"));
}

ServerResponse HttpServerService::_rejectionResponse(const ConnectionRejection& rejection) {
    const QString peer = HttpAnswers::peerText(rejection.peer);
    const std::optional<QString> more = HttpServerState::current().refusalBudget().admit(
        peer, QString::number(int(rejection.reason)));
    auto warn = [&more](const QString& text) {
        if (more)
            HttpAnswers::httpServerLogger().warning(text + *more);
    };
    using Reason = ConnectionRejection::Reason;
    switch (rejection.reason) {
    case Reason::BodyTooLarge:
        warn(QStringLiteral("Petición rechazada de %1: cuerpo mayor de %2 bytes (%3)")
                 .arg(peer)
                 .arg(rejection.limit)
                 .arg(rejection.size));
        return HttpAnswers::withCors(
            HttpAnswers::errorAnswer(413, "Cuerpo de la petición demasiado grande"));
    case Reason::HeadTooLarge:
        warn(QStringLiteral("Petición rechazada de %1: cabeceras demasiado grandes").arg(peer));
        return HttpAnswers::withCors(
            HttpAnswers::errorAnswer(431, "Cabeceras de la petición demasiado grandes"));
    case Reason::Incomplete:
        warn(QStringLiteral("Conexión cerrada por petición incompleta de %1").arg(peer));
        return HttpAnswers::withCors(HttpAnswers::errorAnswer(408, "Tiempo de espera agotado"));
    case Reason::DuplicateAuthorization:
        warn(QStringLiteral("Petición rechazada de %1: más de una cabecera Authorization")
                 .arg(peer));
        return HttpAnswers::withCors(HttpAnswers::errorAnswer(401, "Token inválido"));
    case Reason::TooManyFromPeer:
        warn(QStringLiteral("Conexión rechazada de %1: demasiadas conexiones de esa dirección")
                 .arg(peer));
        return HttpAnswers::withCors(HttpAnswers::errorAnswer(503, "Servidor ocupado"));
    case Reason::TooManyConnections:
        break;
    }
    warn(QStringLiteral("Conexión rechazada de %1: demasiadas conexiones abiertas").arg(peer));
    return HttpAnswers::withCors(HttpAnswers::errorAnswer(503, "Servidor ocupado"));
}
