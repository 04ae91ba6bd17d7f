#pragma once

#include "core/platform/app_error.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/server_request.h"
#include "core/platform/server_response.h"

#include <QHostAddress>
#include <QString>
#include <optional>

// What the machine server's handlers share: the answers they give, the
// checks of what a board sent, and the lines a peer's faults cost (within its
// address's budget).
namespace HttpAnswers {

inline constexpr const char* internalError = "Error interno del servidor";

// A request body that is valid JSON but not of the expected shape.
class BadInputError : public AppError {
public:
    using AppError::AppError;
};

Logger& httpServerLogger();

ServerResponse jsonAnswer(int status, const Json& body);
ServerResponse okAnswer(const Json& body);
// {"success": true}, the answer to every keep-alive.
ServerResponse successAnswer();
ServerResponse errorAnswer(int status, const char* text);
ServerResponse errorAnswer(int status, const QString& text);
ServerResponse withCors(ServerResponse response);

QString peerText(const QHostAddress& address);
// Text from a peer for a log line.
QString logged(const QString& text);
// A line about a request the peer got wrong, within its address's budget
// for that kind of fault.
void peerLine(const LogLevel& level, const QHostAddress& peer, QStringView kind,
              const QString& message);
void peerWarning(const ServerRequest& request, QStringView kind, const QString& message);
// The 500 answer to a failure: a WARNING within the peer's budget when the
// body was at fault, SEVERE when we were.
ServerResponse failureAnswer(const ServerRequest& request, const QString& prefix,
                             const std::exception& error);

bool tokenAccepted(const ServerRequest& request);
ServerResponse tokenRefused(const ServerRequest& request, const char* warning);
// A required field that is missing: the 400 answer, with its warning.
ServerResponse missingField(const ServerRequest& request, const char* warning, const char* error);

Json bodyObject(const ServerRequest& request);
// The member, or null when it is absent or JSON null.
const Json* member(const Json& object, const char* key);
BadInputError wrongType(const char* key, const char* expected, const Json& value);
std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
// A machine id that is present but not sound: the 400 answer, with a warning
// that shows the id escaped.
std::optional<ServerResponse> refusedMachineId(const ServerRequest& request,
                                               const QString& machineId, const char* route);

} // namespace HttpAnswers
