/*
 * Builds command requests to a machine's controller board and interprets the answers. post sends
 * one JSON POST with the link token as a bearer header and returns any response that arrived. When
 * nothing arrived, it sorts the failure by whether the request went out and whether the time limit
 * passed, so callers can tell whether the board may have acted. read parses a 200 body into a
 * BoardReading. parseErrorCode turns the board's error field into an integer, and errorText maps
 * known codes to text.
 */
#include "core/services/machine_board.h"

#include "core/platform/deployment.h"

#include <cmath>
#include <cstdint>
#include <limits>

QString MachineBoard::url(const QString& ip, const QString& path) {
    return QStringLiteral("http://%1:%2%3").arg(ip).arg(port).arg(path);
}

QCoro::Task<HttpResponse> MachineBoard::post(QString ip, QString path, Json body,
                                             std::chrono::milliseconds timeout) {
    const QString address = url(ip, path);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(address);
    // The token is fetched while the request is built, so a missing token fails here before
    // anything goes on the wire.
    request.headers = {
        {"Content-Type", "application/json"},
        {"Authorization", "Bearer " + Deployment::require(Deployment::machineLinkToken).toUtf8()}};
    request.body = QByteArray::fromStdString(body.dump());
    request.timeout = timeout;
    HttpResponse response = co_await HttpClient::send(std::move(request));
    if (response.received())
        co_return response;
    const auto seconds = std::chrono::duration<double>(timeout).count();
    // Nothing went out, so the board surely never acted; a timeout here is a connection that never
    // opened.
    if (!response.requestSent) {
        if (response.timedOut())
            throw BoardNotReachedError(QStringLiteral("sin conexión con la máquina en %1 s (%2)")
                                           .arg(seconds)
                                           .arg(address));
        throw BoardNotReachedError(QStringLiteral("%1 (%2)").arg(response.errorText, address));
    }
    // Past this point the request went out and the board may have acted, so a timeout and a broken
    // connection get their own error types.
    if (response.timedOut())
        throw TimeoutError(
            QStringLiteral("sin respuesta de la máquina en %1 s (%2)").arg(seconds).arg(address));
    throw BoardNoAnswerError(
        QStringLiteral("la máquina no respondió: %1 (%2)").arg(response.errorText, address));
}

BoardReading MachineBoard::read(const QByteArray& body) {
    Json parsed;
    try {
        parsed = Json::parse(body.toStdString());
    } catch (const Json::parse_error& e) {
        throw BoardError(QStringLiteral("respuesta no es JSON: ") + QString::fromUtf8(e.what()));
    }
    if (!parsed.is_object())
        throw BoardError(QStringLiteral("respuesta no es un objeto JSON: ") + jsonText(parsed));
    BoardReading reading;
    const auto ack = parsed.find("ack");
    // Only boolean true or the exact string "true" counts; 1, "TRUE" or a missing key leave ack
    // false.
    reading.ack = ack != parsed.end() && (*ack == Json(true) || *ack == Json("true"));
    const auto error = parsed.find("error");
    // A missing error field reads as code 0, no error.
    reading.code = error == parsed.end() ? 0 : parseErrorCode(*error);
    reading.body = std::move(parsed);
    return reading;
}

qint64 MachineBoard::parseErrorCode(const Json& value) {
    constexpr auto largest = std::numeric_limits<qint64>::max();
    constexpr auto smallest = std::numeric_limits<qint64>::min();
    // An unsigned value beyond qint64 clamps to the largest, so a huge code stays nonzero and
    // still fails the command.
    if (value.is_number_unsigned()) {
        const auto code = value.get<std::uint64_t>();
        return code > static_cast<std::uint64_t>(largest) ? largest : static_cast<qint64>(code);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // A code too large for an integer still fails the command.
        if (truncated >= 9.2e18)
            return largest;
        if (truncated <= -9.2e18)
            return smallest;
        return static_cast<qint64>(truncated);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 code = fromStd(value.get<std::string>()).trimmed().toLongLong(&ok);
        // A text that is not an integer, such as "abc", reads as 0, that is no error.
        return ok ? code : 0;
    }
    // Null, booleans, arrays and objects read as 0.
    return 0;
}

QString MachineBoard::errorText(qint64 code) {
    switch (code) {
    case 0:
        return QStringLiteral("Sin error");
    case 10:
        return QStringLiteral("Machine ID incorrecto");
    case 50:
        return QStringLiteral("Estructura JSON incorrecta");
    case 90:
        return QStringLiteral("La máquina no registró los créditos");
    default:
        // An unknown code keeps its number in the text: 42 gives "Código de error desconocido
        // (42)".
        return QStringLiteral("Código de error desconocido (%1)").arg(code);
    }
}
