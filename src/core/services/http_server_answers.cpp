#include "core/services/http_server_answers.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/http_server_state.h"
#include "core/utils/input_check.h"
#include "core/utils/json_serialization_utils.h"

#include <algorithm>
#include <limits>

namespace HttpAnswers {

namespace {

const QByteArray jsonType = "application/json";

} // namespace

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

QString peerText(const QHostAddress& address) {
    return ServerRequest::ipv4Text(address).value_or(address.toString());
}

// A line about a request the peer got wrong, within its address's budget
// for that kind of fault.
void peerLine(const LogLevel& level, const QHostAddress& peer, QStringView kind,
              const QString& message) {
    if (const std::optional<QString> more =
            HttpServerState::current().requestFaultBudget().admit(peerText(peer), kind))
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

} // namespace HttpAnswers
