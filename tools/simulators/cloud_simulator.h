#pragma once

#include "core/platform/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// Plays the agency's cloud backend over plain HTTP on loopback: every call
// the program makes, with the bearer check, an in-memory store of uploaded
// transactions and keep-alives, agencies to resolve and install, the audit
// time with an offset, and scripted failures per endpoint. It also serves the
// update feed's files (version file, installer) without the bearer check.
class CloudSimulator : public QAbstractHttpServer {
    Q_OBJECT

public:
    enum class Endpoint {
        SyncTransactions,
        UpdatePaid,
        DeleteTransactions,
        BancaTransactions,
        MachineKeepAlives,
        AuditTime,
        ResolveAgencia,
        InstallAgencia,
        UpdateFile, // any path given to setFile
    };

    enum class Fault {
        None,
        ServerError, // status 500 with a JSON message
        NotJson,     // status 200 with an HTML body
        Delay,       // the answer comes after delay() (past every time limit by default)
        Refuse,      // the connection is dropped without an answer
    };

    struct Agency {
        QString code; // what the administrator types
        QString agenciaName;
        std::optional<QString> agenciaAddress;
        QString consorcioName;
        QString consorcioCode;
        QString agenciaCode;
        bool isActive = true;
        bool isInstalled = false;
        std::optional<QString> message;
    };

    struct Request {
        std::optional<Endpoint> endpoint;
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Null when the body is not JSON.
        Json json;
        bool authorized = false;
        // Status answered; 0 when the connection was dropped.
        int status = 0;

        QByteArray header(const QByteArray& name) const;
    };

    explicit CloudSimulator(QString token, QObject* parent = nullptr);

    // Port 0 takes a free one. False when the address cannot be bound.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // http://host:port, the program's cloudBaseUrl.
    QString baseUrl() const;

    // The audit time is the (possibly mocked) clock of this process plus the offset.
    void setClockOffset(std::chrono::milliseconds offset);
    void setFault(Endpoint endpoint, Fault fault);
    // A fixed answer instead of the simulated one, until cleared.
    void setAnswer(Endpoint endpoint, int status, QByteArray body);
    void clearScripts();
    // A sync batch holding a transaction of this machine is refused as a
    // whole (200, success false, with a message) and nothing of it is kept,
    // as the backend does with a row it cannot take. Empty: none refused.
    void setRefusedMachineId(QString machineId);
    // How long Fault::Delay holds an answer (scaled like every program delay).
    void setDelay(std::chrono::milliseconds delay);
    void addAgency(Agency agency);
    std::optional<Agency> agency(const QString& code) const;
    // A file answered to GET at this path (e.g. the update feed's version file).
    void setFile(const QString& path, QByteArray bytes);
    // baseUrl() followed by the path.
    QString url(const QString& path) const;

    const std::vector<Request>& requests() const { return m_requests; }
    std::vector<Request> requests(Endpoint endpoint) const;
    // Transactions held for one agency, in arrival order, as the history call returns them.
    Json transactions(const QString& bancaId) const;
    // Every keep-alive body received, in order.
    const std::vector<Json>& keepAliveUploads() const { return m_keepAliveUploads; }

    // Names for the command line: sync, update-paid, delete, banca, keepalives,
    // time, resolve, install; 500, not-json, delay, refuse.
    static std::optional<Endpoint> endpointNamed(const QString& name);
    static std::optional<Fault> faultNamed(const QString& name);
    static QStringList endpointNames();

signals:
    void requestHandled(const CloudSimulator::Request& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        Json body;
    };
    struct StoredTransaction {
        QString bancaId;
        Json consorcioId;
        Json transaction;
    };

    Answer route(Endpoint endpoint, const QString& segment, const Json& body);
    Answer syncTransactions(const Json& body);
    Answer updatePaid(const Json& body);
    Answer deleteTransactions(const Json& body);
    Answer auditTime() const;
    Answer resolveAgencia(const QString& code) const;
    Answer installAgencia(const QString& code);
    std::vector<StoredTransaction>::iterator findTransaction(const QString& bancaId,
                                                             const Json& transaction);

    QString m_token;
    std::chrono::milliseconds m_clockOffset{0};
    std::chrono::milliseconds m_delay{60000};
    QMap<Endpoint, Fault> m_faults;
    QString m_refusedMachineId;
    QMap<Endpoint, QPair<int, QByteArray>> m_answers;
    QMap<QString, Agency> m_agencies;
    QMap<QString, QByteArray> m_files;
    std::vector<StoredTransaction> m_transactions;
    std::vector<Json> m_keepAliveUploads;
    std::vector<Request> m_requests;
};
