#pragma once

#include "core/platform/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <vector>

class QTcpSocket;

// How a simulated board answers one request.
struct BoardReply {
    int status = 200;
    QByteArray body = R"({"ack":true})";
    // Holds the connection open and never answers.
    bool silent = false;
    // Reads the request, then closes the connection without answering.
    bool dropAfterRead = false;
    // Real time before the answer is written (not scaled for tests).
    std::chrono::milliseconds delay{0};

    static BoardReply ack();
    static BoardReply ackText();
    static BoardReply nack();
    static BoardReply json(const Json& body);
    // {"ack":true,"error":code}: the code fails the command whatever ack says.
    static BoardReply error(const Json& code);
    static BoardReply httpStatus(int status);
    static BoardReply notJson();
    static BoardReply noAnswer();
    static BoardReply dropAfterReading();
    static BoardReply delayed(std::chrono::milliseconds delay, BoardReply reply);

    // A technician's word: ack, ack-text, nack, error:N, status:N, not-json,
    // silent, drop-after-read, delay:MS (an acknowledgement after MS milliseconds).
    static std::optional<BoardReply> parse(const QString& word);
};

// What a board received.
struct BoardRequest {
    QByteArray method;
    QString path;
    bool authorized = false;
    // Null when the body is not JSON.
    Json body;
    QByteArray rawBody;
};

// One simulated controller board: listens on its own 127.0.0.N:8080 for the
// program's commands and answers as scripted, and reports keep-alives and
// prizes to the program's server from that same address.
class BoardSimulator : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 boardPort = 8080;
    static inline const QString creditPath = QStringLiteral("/api/v1/credit");
    static inline const QString configPath = QStringLiteral("/api/v1/config");
    static inline const QString hostIpPath = QStringLiteral("/api/v1/host-ip");

    struct Options {
        Options() = default;
        Options(QString id, QString linkToken)
            : machineId(std::move(id))
            , token(std::move(linkToken)) {}

        QString machineId;
        // Expected from the program and presented to it.
        QString token;
        QString firmware = QStringLiteral("2.1");
        // Null: a free random 127.0.0.N.
        QHostAddress address;
        QString serverHost = QStringLiteral("127.0.0.1");
        quint16 serverPort = 8081;
    };

    explicit BoardSimulator(Options options, QObject* parent = nullptr);
    ~BoardSimulator() override;

    // False when no address could be bound.
    bool start();
    // Connections are refused from now on; held connections are dropped.
    void stop();
    // New connections are refused from now on; those already open are still
    // answered.
    void refuseNewConnections() { m_server.close(); }
    bool isListening() const { return m_server.isListening(); }
    QHostAddress address() const { return m_address; }
    QString ip() const { return m_address.toString(); }
    const QString& machineId() const { return m_options.machineId; }

    // The answer for a path from now on (every path acknowledges at first).
    void setReply(const QString& path, BoardReply reply);
    // One-time answers, used in order before the path's standing answer.
    void queueReply(const QString& path, BoardReply reply);

    const std::vector<BoardRequest>& received() const { return m_received; }
    int receivedCount(const QString& path) const;

    // POST to the program's server; the status, or 0 when no answer came.
    QCoro::Task<int> sendKeepAlive();
    QCoro::Task<int> sendWin(double amount);
    // A keep-alive every period from now on, the first after one period.
    void startKeepAlives(std::chrono::milliseconds every);

signals:
    void requestReceived(const BoardRequest& request);
    // The answer was written (silent answers never are).
    void requestAnswered(const QString& path, int status, const QByteArray& body);
    // The connection was closed after the request, without an answer.
    void requestDropped(const QString& path);
    void reportSent(const QString& path, int status, const QString& error);

private:
    void accept(QTcpSocket* socket);
    void onReadyRead(QTcpSocket* socket);
    BoardReply replyFor(const QString& path);
    QCoro::Task<int> report(QString path, Json body);

    Options m_options;
    QHostAddress m_address;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QMap<QString, BoardReply> m_replies;
    QMap<QString, QQueue<BoardReply>> m_queued;
    std::vector<BoardRequest> m_received;
    QTimer m_keepAliveTimer;
};
