/*
 * Sends requests to a machine's board over HTTP and turns the answers into a CreditSendingResult.
 * _sendCreditToMachine posts a credit and sorts every outcome into success, repeatable (the board
 * surely did not add it) or sentUnconfirmed (it may have). classify does this sorting for
 * exceptions. The configuration commands share sendConfigCommand, which takes the board's queue
 * turn for the IP and then checks status, error code and ACK in that order. They report only
 * success or failure.
 */
#include "core/services/credit_sending_service.h"

#include "core/platform/logger.h"
#include "core/services/credit_sending_support.h"
#include "core/services/machine_board.h"

// The requests to a board itself: a credit, and the configuration commands
// that share its answer handling.

namespace {

// What a failed credit request may have done on the board.
enum class SendFailure { TimedOut, NoAnswer, NotReached, Other };

SendFailure classify(std::exception_ptr error) {
    // Rethrows so the error can be matched by type. TimeoutError must be caught before the broader
    // types that follow it.
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return SendFailure::TimedOut;
    } catch (const BoardNoAnswerError&) {
        return SendFailure::NoAnswer;
    } catch (const BoardNotReachedError&) {
        return SendFailure::NotReached;
    } catch (const DeploymentError&) {
        // Nothing was sent without the link token.
        return SendFailure::NotReached;
    } catch (...) {
        // An unknown error counts as a timeout only if its text mentions "timeout". Anything else
        // may have reached the board.
        return ErrorInfo::from(std::current_exception()).text.toLower().contains("timeout")
                   ? SendFailure::TimedOut
                   : SendFailure::Other;
    }
}

// The board's own refusals: it looked at the credit and did not add it.
bool isRefusalCode(qint64 code) {
    // Any other nonzero code leaves the credit's fate unknown, so the caller marks it unconfirmed.
    return code == 10 || code == 50 || code == 90;
}

// The three configuration commands differ only in their texts.
struct ConfigCommand {
    QString sending;
    QString httpError;
    QString answer;
    QString failure;
    QString done;
};

QCoro::Task<CreditSendingResult> sendConfigCommand(ConfigCommand command, QString ip, Json body) {
    // The turn is kept in scope for the whole exchange, so requests to the same IP taken through
    // this queue do not overlap with it.
    const BoardQueue::Turn turn = co_await CreditSendingService::_boardQueue().take(ip);
    try {
        const QString address = MachineBoard::url(ip, MachineBoard::configPath);
        CreditSend::logger().info(command.sending + address + QStringLiteral(" con payload: ") +
                                  jsonText(body));
        const HttpResponse response = co_await MachineBoard::post(
            ip, MachineBoard::configPath, std::move(body), MachineBoard::commandTimeout);
        if (response.status != 200) {
            CreditSend::logger().warning(command.httpError + QString::number(response.status) +
                                         QStringLiteral(" - ") + QString::fromUtf8(response.body));
            co_return CreditSend::failed(QStringLiteral("Error en comunicación con máquina"));
        }
        const BoardReading reading = MachineBoard::read(response.body);
        CreditSend::logger().info(command.answer + jsonText(reading.body) +
                                  QStringLiteral(", ACK: ") + CreditSend::flag(reading.ack) +
                                  QStringLiteral(", Error: ") + QString::number(reading.code));
        // A nonzero code fails the command even when an ACK came with it.
        if (reading.code != 0)
            co_return CreditSend::failed(CreditSendingService::_getErrorMessage(reading.code));
        if (!reading.ack)
            co_return CreditSend::failed(QStringLiteral("Sin confirmación ACK"));
        CreditSendingResult result;
        result.success = true;
        result.ackReceived = true;
        result.message = command.done;
        co_return result;
    } catch (...) {
        const QString error = CreditSend::logFailure(command.failure, std::current_exception());
        co_return CreditSend::failed(QStringLiteral("Error de comunicación: ") + error);
    }
}

} // namespace

QCoro::Task<CreditSendingResult> CreditSendingService::_sendCreditToMachine(qint64 creditId,
                                                                            QString machineId,
                                                                            QString ip,
                                                                            double amount) {
    // Starts as a failure carrying the credit id. Each branch below sets only the flags that apply
    // to it.
    CreditSendingResult result = CreditSend::failed(QString(), creditId);
    try {
        CreditSend::logger().info(QStringLiteral("Enviando crédito a: ") +
                                  MachineBoard::url(ip, MachineBoard::creditPath));
        // A real amount always travels with a fractional part (50 as 50.0).
        const Json body{{"machineId", toStd(machineId)}, {"amount", amount}};
        const HttpResponse response = co_await MachineBoard::post(
            ip, MachineBoard::creditPath, body, MachineBoard::commandTimeout);
        // A non-200 status means the board received the request, so the result is unconfirmed
        // rather than repeatable.
        if (response.status != 200) {
            CreditSend::logger().warning(QStringLiteral("Error en respuesta de máquina: ") +
                                         QString::number(response.status) + QStringLiteral(" - ") +
                                         QString::fromUtf8(response.body));
            // The board had the request; what it did with it is unknown.
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Error en comunicación con máquina");
            co_return result;
        }
        const BoardReading reading = MachineBoard::read(response.body);
        CreditSend::logger().info(QStringLiteral("Respuesta de máquina: ") +
                                  jsonText(reading.body) + QStringLiteral(", ACK: ") +
                                  CreditSend::flag(reading.ack) + QStringLiteral(", Error: ") +
                                  QString::number(reading.code));
        if (reading.code != 0) {
            result.message = _getErrorMessage(reading.code);
            // Only the board's own refusals say it did not add the credit.
            result.repeatable = isRefusalCode(reading.code);
            // The two flags are exclusive here. For example, code 50 is repeatable, and code 20 is
            // only unconfirmed.
            result.sentUnconfirmed = !result.repeatable;
            CreditSend::logger().warning(QStringLiteral("Error recibido de máquina: código %1 - %2")
                                             .arg(reading.code)
                                             .arg(result.message));
        } else if (reading.ack) {
            result.success = true;
            result.ackReceived = true;
            result.message = QStringLiteral("Crédito enviado exitosamente");
        } else {
            // A zero code without an ACK is neither a success nor safe to repeat.
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Enviado pero sin confirmación ACK");
        }
        co_return result;
    } catch (...) {
        // The board may have credited a request whose answer never came.
        const SendFailure failure = classify(std::current_exception());
        const QString error = CreditSend::logFailure(
            QStringLiteral("Error de comunicación con máquina: "), std::current_exception());
        switch (failure) {
        case SendFailure::TimedOut:
            result.sentUnconfirmed = true;
            result.message =
                QStringLiteral("Timeout: puede haber llegado a la tarjeta sin confirmación");
            break;
        case SendFailure::NoAnswer:
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Conexión cerrada sin respuesta: puede haber llegado a "
                                            "la tarjeta sin confirmación");
            break;
        // The request never reached the board, or was never sent, so sending again cannot double
        // the credit.
        case SendFailure::NotReached:
            result.repeatable = true;
            result.message = QStringLiteral("Error de comunicación: ") + error;
            break;
        case SendFailure::Other:
            // An answer that cannot be read is still an answer: the board may
            // have credited.
            result.sentUnconfirmed = true;
            result.message = QStringLiteral("Error de comunicación: ") + error;
            break;
        }
        co_return result;
    }
}

QString CreditSendingService::_getErrorMessage(qint64 code) {
    const QString text = MachineBoard::errorText(code);
    // Code 0 returns the board's text as it is. Any other code gets an "Error: " prefix.
    return code == 0 ? text : QStringLiteral("Error: ") + text;
}

qint64 CreditSendingService::_parseErrorCode(const Json& value) {
    // Delegates to MachineBoard, so that code parsing has a single definition.
    return MachineBoard::parseErrorCode(value);
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendDiagSwitchOff(QString machineId,
                                                                         QString ip) {
    // Only the texts and the JSON body differ between the three commands. The credit path is not
    // involved.
    return sendConfigCommand({QStringLiteral("Enviando comando limpiar errores a: "),
                              QStringLiteral("Error HTTP limpiar errores: "),
                              QStringLiteral("Respuesta limpiar errores: "),
                              QStringLiteral("Error enviando limpiar errores: "),
                              QStringLiteral("Comando ejecutado correctamente")},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"diagswitch", "off"}});
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendCardsUpdate(QString machineId,
                                                                       QString ip) {
    return sendConfigCommand({QStringLiteral("Enviando actualización de tarjetas a: "),
                              QStringLiteral("Error HTTP actualizar tarjetas: "),
                              QStringLiteral("Respuesta actualizar tarjetas: "),
                              QStringLiteral("Error enviando actualización de tarjetas: "),
                              QStringLiteral("Comando ejecutado correctamente")},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"update", "true"}});
}

QCoro::Task<CreditSendingResult> CreditSendingService::sendSupModeSwitch(QString machineId,
                                                                         QString ip, QString mode) {
    // Only "on" reads as activated, and any other mode reads as deactivated. The mode itself is
    // sent to the board unchanged.
    const QString done =
        QStringLiteral("Modo configuración ") +
        (mode == QLatin1String("on") ? QStringLiteral("activado") : QStringLiteral("desactivado")) +
        QStringLiteral(" correctamente");
    return sendConfigCommand({QStringLiteral("Enviando comando modo configuración a: "),
                              QStringLiteral("Error HTTP modo configuración: "),
                              QStringLiteral("Respuesta modo configuración: "),
                              QStringLiteral("Error enviando modo configuración: "), done},
                             std::move(ip),
                             Json{{"machineId", toStd(machineId)}, {"supmode", toStd(mode)}});
}
