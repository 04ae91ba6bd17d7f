#pragma once

#include "core/platform/app_error.h"
#include "core/platform/http_client.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

// A board answered something that is not a command answer, or did not
// answer at all.
class BoardError : public AppError {
public:
    using AppError::AppError;
};

// The request surely never reached the board: refused, unreachable, or no
// connection within the time limit.
class BoardNotReachedError : public BoardError {
public:
    using BoardError::BoardError;
};

// The request went out and the connection closed or broke without an
// answer: the board may have acted on it.
class BoardNoAnswerError : public BoardError {
public:
    using BoardError::BoardError;
};

// A command answer (status 200) as the program reads it.
struct BoardReading {
    Json body;
    // `ack` is true or "true".
    bool ack = false;
    qint64 code = 0;

    // A code other than 0 fails the command whatever `ack` says.
    bool acknowledged() const { return code == 0 && ack; }
};

// How the program talks to a machine's controller board: plain HTTP on port
// 8080, POST with a JSON body and the machine link token.
class MachineBoard {
public:
    static constexpr int port = 8080;
    static constexpr std::chrono::seconds commandTimeout{30};
    static constexpr std::chrono::seconds hostIpTimeout{10};

    static inline const QString creditPath = QStringLiteral("/api/v1/credit");
    static inline const QString configPath = QStringLiteral("/api/v1/config");
    static inline const QString hostIpPath = QStringLiteral("/api/v1/host-ip");

    static QString url(const QString& ip, const QString& path);

    // Sent once; any status comes back with its body. Throws TimeoutError when
    // the limit passed after the request went out and BoardNoAnswerError when
    // the connection ended without an answer (the board may have acted on
    // either), BoardNotReachedError when nothing reached the board, and
    // DeploymentError when the link token is not configured (nothing sent).
    static QCoro::Task<HttpResponse> post(QString ip, QString path, Json body,
                                          std::chrono::milliseconds timeout);

    // Reads the body of a 200 answer; throws BoardError unless it is a JSON object.
    static BoardReading read(const QByteArray& body);
    // An integer as it is; a text trimmed and parsed; another number truncated;
    // anything else 0.
    static qint64 parseErrorCode(const Json& value);
    // The board's error text for a code, without any prefix.
    static QString errorText(qint64 code);
};
