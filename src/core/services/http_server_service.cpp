#include "core/services/http_server_service.h"

#include "core/models/win.h"
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/lan_http_server.h"
#include "core/platform/local_offset.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/transaction_updates.h"
#include "core/services/peer_log_budget.h"
#include "core/utils/input_check.h"
#include "core/utils/json_serialization_utils.h"
#include "core/utils/settings_handler.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace {

quint16 configuredPort = HttpServerService::defaultPort;
// Not owned by a static smart pointer: it must never be destroyed after the
// application object at exit.
LanHttpServer* server = nullptr;
std::deque<IncomingWin> _incomingWins;

const QByteArray jsonType = "application/json";
const char* const internalError = "Error interno del servidor";

// A request body that is valid JSON but not of the expected shape.
class BadInputError : public AppError {
public:
    using AppError::AppError;
};

Logger& httpServerLogger() {
    return Logger::get(QStringLiteral("HttpServerService"));
}

ServerResponse jsonAnswer(int status, const Json& body) {
    return ServerResponse::withBody(status, jsonType, QByteArray::fromStdString(body.dump()));
}

ServerResponse okAnswer(const Json& body) {
    return ServerResponse::withBody(
        200, jsonType,
        QByteArray::fromStdString(JsonSerializationUtils::serializeToExternalJson(body)));
}

// {"success": true}, the answer to every keep-alive: encoded once.
ServerResponse successAnswer() {
    static const ServerResponse answer = okAnswer(Json{{"success", true}});
    return answer;
}

ServerResponse errorAnswer(int status, const char* text) {
    return jsonAnswer(status, Json{{"error", text}});
}

ServerResponse errorAnswer(int status, const QString& text) {
    return jsonAnswer(status, Json{{"error", toStd(text)}});
}

// Lines caused by what one address sent, per kind of fault: a peer that
// varies its requests (every line its own) costs lines by how often it
// faults, not by how many ways. Connection refusals once per window, faulty
// requests a few.
PeerLogBudget& requestFaultBudget() {
    static PeerLogBudget budget(HttpServerService::peerLinesPerWindow,
                                HttpServerService::peerLineWindow);
    return budget;
}

PeerLogBudget& refusalBudget() {
    static PeerLogBudget budget(1, HttpServerService::peerLineWindow);
    return budget;
}

QString peerText(const QHostAddress& address) {
    return ServerRequest::ipv4Text(address).value_or(address.toString());
}

// A line about a request the peer got wrong, within its address's budget
// for that kind of fault.
void peerLine(const LogLevel& level, const QHostAddress& peer, QStringView kind,
              const QString& message) {
    if (const std::optional<QString> more = requestFaultBudget().admit(peerText(peer), kind))
        httpServerLogger().log(level, more->isEmpty() ? message : message + *more);
}

void peerWarning(const ServerRequest& request, QStringView kind, const QString& message) {
    peerLine(LogLevel::WARNING, request.remoteAddress, kind, message);
}

// A body a peer got wrong is its fault, not ours: a WARNING within the
// peer's budget. A failure of our own stays SEVERE.
ServerResponse failureAnswer(const ServerRequest& request, const QString& prefix,
                             const std::exception& error) {
    const bool peerFault =
        dynamic_cast<const BadInputError*>(&error) || dynamic_cast<const Json::exception*>(&error);
    if (peerFault) {
        const QString kind = prefix + QStringLiteral("petición mal formada: ");
        peerWarning(request, kind, kind + TextFormat::escapeControls(ErrorInfo::textOf(error)));
    } else {
        httpServerLogger().severe(prefix + ErrorInfo::textOf(error), ErrorInfo::from(error));
    }
    return errorAnswer(500, internalError);
}

// Text from a peer for a log line.
QString logged(const QString& text) {
    return TextFormat::escapeControls(text);
}

ServerResponse withCors(ServerResponse response) {
    // Built once, in wire form, and shared by every answer.
    static const QByteArray cors = ServerResponse::wireLines(
        {{"Access-Control-Allow-Origin", "*"},
         {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
         {"Access-Control-Allow-Headers", "Content-Type, Authorization"}});
    response.setHeaderLines(cors);
    return response;
}

bool tokenAccepted(const ServerRequest& request) {
    // Two tokens leave it open which one a proxy or a later reader would take.
    const auto authorizations =
        std::count_if(request.headers.cbegin(), request.headers.cend(), [](const auto& header) {
            return header.first.compare("authorization", Qt::CaseInsensitive) == 0;
        });
    if (authorizations > 1)
        return false;
    return DatabaseService::validateTokenHeader(request.header("authorization"));
}

ServerResponse tokenRefused(const ServerRequest& request, const char* warning) {
    const QString text = QString::fromUtf8(warning);
    peerWarning(request, text, text);
    return errorAnswer(401, "Token inválido");
}

// A required field that is missing: the 400 answer, with its warning.
ServerResponse missingField(const ServerRequest& request, const char* warning, const char* error) {
    const QString text = QString::fromUtf8(warning);
    peerWarning(request, text, text);
    return errorAnswer(400, error);
}

Json bodyObject(const ServerRequest& request) {
    Json body = Json::parse(request.body.cbegin(), request.body.cend());
    if (!body.is_object())
        throw BadInputError(QStringLiteral("el cuerpo no es un objeto JSON"));
    return body;
}

// The member, or null when it is absent or JSON null.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

BadInputError wrongType(const char* key, const char* expected, const Json& value) {
    return BadInputError(QStringLiteral("%1 debe ser %2, no %3")
                             .arg(QLatin1String(key), QString::fromUtf8(expected),
                                  QLatin1String(value.type_name())));
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw wrongType(key, "un texto", *value);
    return fromStd(value->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw wrongType(key, "un número entero", *value);
    if (value->is_number_unsigned() &&
        value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        throw BadInputError(QStringLiteral("%1 fuera de rango: %2")
                                .arg(QLatin1String(key), fromStd(value->dump())));
    return value->get<qint64>();
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw wrongType(key, "un booleano", *value);
    return value->get<bool>();
}

// A machine id that is present but not sound: the 400 answer, with a warning
// that shows the id escaped.
std::optional<ServerResponse> refusedMachineId(const ServerRequest& request,
                                               const QString& machineId, const char* route) {
    const std::optional<QString> problem = InputCheck::machineIdProblem(machineId);
    if (!problem)
        return std::nullopt;
    const QString kind =
        QStringLiteral("machineId no válido en petición %1").arg(QLatin1String(route));
    peerWarning(request, kind, kind + QStringLiteral(": \"%1\"").arg(logged(machineId.left(256))));
    return errorAnswer(400, *problem);
}

// Addresses that sent a keep-alive with the machine token, and when.
std::map<QString, QDateTime> keepAlivePeers;
constexpr qint64 keepAlivePeerMemoryMs = 10 * 60 * 1000;

// Configured machines and recent keep-alives keep the reserved connections.
bool isKnownPeer(const QHostAddress& address) {
    const std::optional<QString> peer = ServerRequest::ipv4Text(address);
    if (!peer)
        return false;
    const auto seen = keepAlivePeers.find(*peer);
    if (seen != keepAlivePeers.end() && seen->second.msecsTo(Clock::now()) < keepAlivePeerMemoryMs)
        return true;
    try {
        for (const Machine& machine : SettingsHandler::getMachines()) {
            if (machine.ipAddr && machine.ipAddr->trimmed() == *peer)
                return true;
        }
    } catch (...) {
        // Unreadable settings: only keep-alives count.
    }
    return false;
}

// Keep-alives received since the last summary line, and from how many boards.
struct KeepAliveTally {
    qint64 since = 0;
    int received = 0;
    QSet<QString> machines;
};
KeepAliveTally keepAliveTally;
qint64 keepAlivesReceived = 0;

void countKeepAlive(const QString& machineId) {
    ++keepAlivesReceived;
    const qint64 now = Clock::msecsSinceEpoch();
    if (keepAliveTally.since == 0)
        keepAliveTally.since = now;
    ++keepAliveTally.received;
    if (!machineId.isEmpty())
        keepAliveTally.machines.insert(machineId);
    const qint64 elapsed = now - keepAliveTally.since;
    if (elapsed < HttpServerService::keepAliveSummaryInterval.count())
        return;
    httpServerLogger().info(
        QStringLiteral("KeepAlive recibidos: %1 de %2 máquinas en los últimos %3 s")
            .arg(keepAliveTally.received)
            .arg(keepAliveTally.machines.size())
            .arg(elapsed / 1000));
    keepAliveTally = KeepAliveTally{now, 0, {}};
}

void rememberIncomingWin(qint64 winId, const QString& machineId, Money amount) {
    const IncomingWin win{winId, machineId, amount, Clock::now()};
    _incomingWins.push_back(win);
    while (_incomingWins.size() > HttpServerService::maxIncomingWins)
        _incomingWins.pop_front();
    TransactionUpdates::notifyWinArrived(win);
}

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
    line += logged(QString::fromLatin1(request.method));
    line += QLatin1Char(' ');
    line += logged(QStringView(request.path).mid(1).toString());
    if (request.query) {
        line += QLatin1Char('?');
        line += logged(*request.query);
    }
    line += QStringLiteral(" - {");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QStringLiteral(", ");
        line += logged(QString::fromLatin1(fields[i].name));
        line += QStringLiteral(": ");
        line += logged(QString::fromUtf8(*fields[i].value));
    }
    line += QLatin1Char('}');
    return line;
}

// The stored machine and status of a credit; none when there is no such row.
std::optional<std::pair<QString, QString>> storedCredit(qint64 creditId) {
    QSqlQuery query = DatabaseService::exec(
        QStringLiteral("SELECT machineId, status FROM credits WHERE id = ?"), {creditId});
    if (!query.next())
        return std::nullopt;
    return std::pair(query.value(0).toString(), query.value(1).toString());
}

// Why an acknowledgement changed nothing, for the log.
QString creditStateText(const std::optional<std::pair<QString, QString>>& credit) {
    if (!credit)
        return QStringLiteral("el crédito no existe");
    return QStringLiteral("el crédito es de la máquina %1 y está %2")
        .arg(credit->first, credit->second);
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
        httpServerLogger().info(line);
    } else {
        peerLine(LogLevel::INFO, peer, routeKind(method, path, response.status), line);
    }
    co_return response;
}

} // namespace

QCoro::Task<void> HttpServerService::start() {
    if (server)
        co_return;
    httpServerLogger().info(
        QStringLiteral("Iniciando servidor HTTP en puerto %1").arg(configuredPort));
    try {
        ConnectionLimits limits;
        limits.maxBodyBytes = maxBodyBytes;
        limits.idleTimeout = idleTimeout;
        limits.headTimeout = headTimeout;
        limits.maxConnectionsPerPeer = maxConnectionsPerPeer;
        limits.isKnownPeer = &isKnownPeer;
        auto candidate = std::make_unique<LanHttpServer>(&handle, &_rejectionResponse, limits);
        QString error;
        if (!candidate->start(QHostAddress::AnyIPv4, configuredPort, &error))
            throw AppError(
                QStringLiteral("no se pudo abrir el puerto %1: %2").arg(configuredPort).arg(error));
        server = candidate.release();
        httpServerLogger().info(
            QStringLiteral("Servidor HTTP iniciado exitosamente en http://localhost:%1")
                .arg(server->port()));
    } catch (const std::exception& error) {
        httpServerLogger().severe(QStringLiteral("Error al iniciar servidor HTTP: ") +
                                      ErrorInfo::textOf(error),
                                  ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<void> HttpServerService::stop() {
    if (!server)
        co_return;
    // Synchronous, so that the port is free again when stop returns.
    delete server;
    server = nullptr;
    KeepAliveWriter::flush();
    httpServerLogger().info(QStringLiteral("Servidor HTTP detenido"));
}

bool HttpServerService::isRunning() {
    return server != nullptr;
}

qint64 HttpServerService::keepAlivesReceived() {
    return ::keepAlivesReceived;
}

std::vector<IncomingWin> HttpServerService::getRecentIncomingWins() {
    return {_incomingWins.rbegin(), _incomingWins.rend()};
}

void HttpServerService::resetForTests() {
    requestFaultBudget() = PeerLogBudget(peerLinesPerWindow, peerLineWindow);
    refusalBudget() = PeerLogBudget(1, peerLineWindow);
    keepAliveTally = KeepAliveTally{};
    ::keepAlivesReceived = 0;
    _incomingWins.clear();
}

void HttpServerService::setPortForTests(quint16 port) {
    configuredPort = port;
}

quint16 HttpServerService::serverPort() {
    return server ? server->port() : 0;
}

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
            co_return withCors(ServerResponse{});
        std::exception_ptr failure;
        try {
            co_return withCors(co_await inner(std::move(request)));
        } catch (...) {
            failure = std::current_exception();
        }
        // Handlers answer their own failures; one that escapes still gets a
        // formatted answer, and is logged as uncaught.
        Async::reportUnhandled(failure);
        co_return withCors(errorAnswer(500, internalError));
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
    const QString peer = peerText(rejection.peer);
    const std::optional<QString> more =
        refusalBudget().admit(peer, QString::number(int(rejection.reason)));
    auto warn = [&more](const QString& text) {
        if (more)
            httpServerLogger().warning(text + *more);
    };
    using Reason = ConnectionRejection::Reason;
    switch (rejection.reason) {
    case Reason::BodyTooLarge:
        warn(QStringLiteral("Petición rechazada de %1: cuerpo mayor de %2 bytes (%3)")
                 .arg(peer)
                 .arg(rejection.limit)
                 .arg(rejection.size));
        return withCors(errorAnswer(413, "Cuerpo de la petición demasiado grande"));
    case Reason::HeadTooLarge:
        warn(QStringLiteral("Petición rechazada de %1: cabeceras demasiado grandes").arg(peer));
        return withCors(errorAnswer(431, "Cabeceras de la petición demasiado grandes"));
    case Reason::Incomplete:
        warn(QStringLiteral("Conexión cerrada por petición incompleta de %1").arg(peer));
        return withCors(errorAnswer(408, "Tiempo de espera agotado"));
    case Reason::DuplicateAuthorization:
        warn(QStringLiteral("Petición rechazada de %1: más de una cabecera Authorization")
                 .arg(peer));
        return withCors(errorAnswer(401, "Token inválido"));
    case Reason::TooManyFromPeer:
        warn(QStringLiteral("Conexión rechazada de %1: demasiadas conexiones de esa dirección")
                 .arg(peer));
        return withCors(errorAnswer(503, "Servidor ocupado"));
    case Reason::TooManyConnections:
        break;
    }
    warn(QStringLiteral("Conexión rechazada de %1: demasiadas conexiones abiertas").arg(peer));
    return withCors(errorAnswer(503, "Servidor ocupado"));
}

QCoro::Task<ServerResponse> HttpServerService::_handlePostWin(ServerRequest request) {
    if (!tokenAccepted(request))
        co_return tokenRefused(request, "Token inválido en petición POST win");
    try {
        const Json body = bodyObject(request);
        const std::optional<QString> machineId = optionalText(body, "machineId");
        const Json* amount = member(body, "amount");
        if (amount && !amount->is_number())
            throw wrongType("amount", "un número", *amount);
        if (!machineId || machineId->isEmpty())
            co_return missingField(request, "machineId no proporcionado en petición POST win",
                                   "machineId es requerido");
        if (auto refused = refusedMachineId(request, *machineId, "POST win"))
            co_return *refused;
        const QString amountText = amount ? fromStd(amount->dump()) : QStringLiteral("null");
        const std::optional<QString> amountProblem =
            amount ? InputCheck::amountProblem(amount->get<double>(), InputCheck::maxPrizeAmount())
                   : std::optional(QStringLiteral("amount debe ser un número positivo"));
        if (amountProblem) {
            const QString kind = QStringLiteral("amount inválido en petición POST win: ");
            peerWarning(request, kind, kind + amountText);
            co_return errorAnswer(400, *amountProblem);
        }
        Win win;
        win.machineId = *machineId;
        // The check passed only money.
        win.amount = *Money::fromReal(amount->get<double>());
        win.paid = false;
        win.createdAt = Clock::now();
        win.isSynced = false;
        // Answered only once the prize is on disk.
        auto written = DatabaseWriter::write([win] { return DatabaseService::insertWin(win); });
        const qint64 winId = co_await std::move(written);
        rememberIncomingWin(winId, win.machineId, win.amount);
        httpServerLogger().info(
            QStringLiteral("Ganancia registrada: machineId=%1, amount=%2, id=%3")
                .arg(win.machineId, amountText)
                .arg(winId));
        co_return okAnswer(Json{
            {"success", true}, {"winId", winId}, {"message", "Ganancia registrada exitosamente"}});
    } catch (const std::exception& error) {
        co_return failureAnswer(request, QStringLiteral("Error en POST win: "), error);
    }
}

ServerResponse HttpServerService::_handleKeepAlive(const ServerRequest& request) {
    if (!tokenAccepted(request))
        return tokenRefused(request, "Token inválido en petición POST keepalive");
    try {
        // A keep-alive without a readable body still counts as a sign of life.
        Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            body = Json::object();
        const std::optional<QString> rawMachineId = optionalText(body, "machineId");
        const std::optional<QString> machineId =
            rawMachineId ? std::optional(rawMachineId->trimmed()) : std::nullopt;
        // Without a zone lookup: this runs for every board every few seconds.
        const QDateTime now = LocalOffset::toLocal(Clock::msecsSinceEpoch());
        std::optional<QString> firmversion;
        if (const Json* value = member(body, "firmversion")) {
            try {
                const QString text = (value->is_string() ? fromStd(value->get<std::string>())
                                                         : fromStd(value->dump()))
                                         .trimmed();
                if (!text.isEmpty())
                    firmversion = text;
            } catch (const std::exception& error) {
                const QString kind = QStringLiteral("Error al extraer firmversion del keepalive: ");
                peerWarning(request, kind, kind + ErrorInfo::textOf(error));
            }
        }
        if (machineId && !machineId->isEmpty()) {
            if (auto refused = refusedMachineId(request, *machineId, "POST keepalive"))
                return *refused;
        }
        const std::optional<QString> ip = request.remoteIPv4();
        if (ip)
            keepAlivePeers[*ip] = now;
        const bool identified = machineId && !machineId->isEmpty();
        // A board's first report in this run, or one with a new address or
        // firmware, is written; the routine ones are counted.
        const bool news =
            identified && KeepAliveWriter::record(KeepAliveRow{*machineId, now, firmversion, ip});
        countKeepAlive(identified ? *machineId : QString());
        if (news || !identified) {
            const QString line = QStringLiteral("KeepAlive recibido de machineId=%1 ip=%2")
                                     .arg(machineId.value_or(QStringLiteral("desconocido")),
                                          ip.value_or(QStringLiteral("n/a")));
            if (news)
                httpServerLogger().info(line);
            else
                peerLine(LogLevel::INFO, request.remoteAddress, u"keepalive sin machineId", line);
        }
        return successAnswer();
    } catch (const std::exception& error) {
        return failureAnswer(request, QStringLiteral("Error en POST keepalive: "), error);
    }
}

QCoro::Task<ServerResponse> HttpServerService::_handleCreditAck(ServerRequest request) {
    if (!tokenAccepted(request))
        co_return tokenRefused(request, "Token inválido en petición POST credit-ack");
    try {
        const Json body = bodyObject(request);
        const std::optional<qint64> creditId = optionalInteger(body, "creditId");
        const std::optional<QString> machineId = optionalText(body, "machineId");
        const std::optional<bool> ack = optionalBool(body, "ack");
        if (!creditId)
            co_return missingField(request, "creditId no proporcionado en petición POST credit-ack",
                                   "creditId es requerido");
        if (!machineId || machineId->isEmpty())
            co_return missingField(request,
                                   "machineId no proporcionado en petición POST credit-ack",
                                   "machineId es requerido");
        if (auto refused = refusedMachineId(request, *machineId, "POST credit-ack"))
            co_return *refused;
        const QString ackText = ack ? (*ack ? QStringLiteral("true") : QStringLiteral("false"))
                                    : QStringLiteral("null");
        // Only the machine the credit went to may settle it, and only as the
        // ledger allows: a stray or late ack must not undo a delivery. The
        // board is told the status the credit has once that is stored.
        auto written = DatabaseWriter::write(
            [creditId = *creditId, machineId = *machineId, delivered = ack.value_or(false)] {
                const bool moved = CreditLedger::acknowledge(creditId, machineId, delivered);
                return std::pair(moved, storedCredit(creditId));
            });
        const auto [changed, stored] = co_await std::move(written);
        // A credit that does not exist has no status: it hears what its ack asked for.
        const QString status = stored                ? stored->second
                               : ack.value_or(false) ? Credit::entregado
                                                     : Credit::fallido;
        if (changed) {
            httpServerLogger().info(
                QStringLiteral(
                    "ACK de crédito procesado: creditId=%1, machineId=%2, ack=%3, status=%4")
                    .arg(*creditId)
                    .arg(*machineId, ackText, status));
        } else {
            peerWarning(request, u"ACK de crédito sin cambios",
                        QStringLiteral("ACK de crédito sin cambios: creditId=%1, machineId=%2, "
                                       "ack=%3: ")
                                .arg(*creditId)
                                .arg(*machineId, ackText) +
                            creditStateText(stored));
        }
        co_return okAnswer(Json{{"success", true},
                                {"creditId", *creditId},
                                {"status", toStd(status)},
                                {"message", changed ? "ACK procesado exitosamente"
                                                    : "ACK recibido sin cambios: el crédito no "
                                                      "existe, es de otra máquina o ya está "
                                                      "resuelto"}});
    } catch (const std::exception& error) {
        co_return failureAnswer(request, QStringLiteral("Error en POST credit-ack: "), error);
    }
}

QCoro::Task<ServerResponse> HttpServerService::_handleGetPendingCredit(ServerRequest request) {
    if (!tokenAccepted(request))
        co_return tokenRefused(request, "Token inválido en petición GET pending-credit");
    try {
        const std::optional<QString> machineId = request.queryValue(QStringLiteral("machineId"));
        if (!machineId || machineId->isEmpty())
            co_return missingField(request,
                                   "machineId no proporcionado en petición GET pending-credit",
                                   "machineId es requerido");
        if (auto refused = refusedMachineId(request, *machineId, "GET pending-credit"))
            co_return *refused;
        // Only credits never sent to a board, with what the board is to add;
        // a GET hands them over (no second poll gets them again; the answer
        // leaves once that is stored), a HEAD only looks.
        auto written =
            DatabaseWriter::write([machineId = *machineId, look = request.method == "HEAD"] {
                return look ? CreditLedger::peek(machineId) : CreditLedger::poll(machineId);
            });
        const std::vector<Credit> credits = co_await std::move(written);
        httpServerLogger().info(
            QStringLiteral("Créditos pendientes encontrados para machineId %1: %2")
                .arg(*machineId)
                .arg(credits.size()));
        Json pending = Json::array();
        Money totalAmount;
        for (const Credit& credit : credits) {
            pending.push_back(credit.toJson());
            totalAmount += credit.amount;
        }
        co_return okAnswer(Json{{"machineId", toStd(*machineId)},
                                {"pendingCredits", pending},
                                {"totalAmount", totalAmount.toReal()}});
    } catch (const std::exception& error) {
        co_return failureAnswer(request, QStringLiteral("Error en GET pending-credit: "), error);
    }
}
