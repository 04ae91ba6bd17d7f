/*
 * Serves the agency's cloud API from memory on top of QAbstractHttpServer. handleRequest records
 * each request and matches it against the routes table or a registered update file. It then picks
 * the answer in a fixed order: refusal, unknown path, missing token, scripted fault, scripted
 * answer, file bytes, and finally the real handler reached through route. The handlers keep
 * transactions, keep-alive uploads and agencies in member containers, so later requests, and tests
 * reading requests() or transactions(), see earlier changes. The routes table also supplies the
 * names used on the command line, and scripts stay in force until clearScripts.
 */
#include "simulators/cloud_simulator.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/server_response.h"
#include "core/platform/text_format.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

using Endpoint = CloudSimulator::Endpoint;

// One row of the routing table, tying an endpoint to its method, path and command-line name.
struct Route {
    Endpoint endpoint;
    QHttpServerRequest::Method method;
    const char* path;
    bool takesSegment; // the path ends in an agency code or id
    const char* name;
};

// handleRequest takes the first row whose method and path both match. GET on
// "/api/transactions/sync" therefore matches nothing and answers 404.
const Route routes[] = {
    {Endpoint::SyncTransactions, QHttpServerRequest::Method::Post, "/api/transactions/sync", false,
     "sync"},
    {Endpoint::UpdatePaid, QHttpServerRequest::Method::Post, "/api/transactions/update-paid", false,
     "update-paid"},
    {Endpoint::DeleteTransactions, QHttpServerRequest::Method::Post, "/api/transactions/delete",
     false, "delete"},
    {Endpoint::BancaTransactions, QHttpServerRequest::Method::Get, "/api/transactions/banca/", true,
     "banca"},
    {Endpoint::MachineKeepAlives, QHttpServerRequest::Method::Post, "/api/machine-keepalives",
     false, "keepalives"},
    {Endpoint::AuditTime, QHttpServerRequest::Method::Get, "/api/audit/time", false, "time"},
    {Endpoint::ResolveAgencia, QHttpServerRequest::Method::Get, "/api/agencias/resolve/", true,
     "resolve"},
    {Endpoint::InstallAgencia, QHttpServerRequest::Method::Post, "/api/agencias/install/", true,
     "install"},
};

// The names accepted after the colon of a --fail rule; lookups compare exactly, so case matters.
const QList<QPair<QString, CloudSimulator::Fault>> faultNames = {
    {QStringLiteral("500"), CloudSimulator::Fault::ServerError},
    {QStringLiteral("not-json"), CloudSimulator::Fault::NotJson},
    {QStringLiteral("delay"), CloudSimulator::Fault::Delay},
    {QStringLiteral("refuse"), CloudSimulator::Fault::Refuse},
};

// Whole bytes, so a delayed answer needs nothing but the socket.
QByteArray httpAnswer(int status, const QByteArray& body, const QByteArray& contentType) {
    return ServerResponse::withBody(status, contentType, body).toWire(true, false);
}

Json message(const char* text) {
    return Json{{"message", text}};
}

// Yields an empty string when the key is missing or not a string. A body without bancaId therefore
// matches rows stored with an empty bancaId.
QString textOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// An absent message becomes JSON null rather than being left out of the answer.
Json orNull(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json();
}

// The same transaction: same agency, type, local id and machine.
bool sameTransaction(const Json& a, const Json& b) {
    // Only type, localId and machineId are compared here; findTransaction adds the bancaId check.
    // A field missing on both sides compares as null equal to null.
    return a.value("type", Json()) == b.value("type", Json()) &&
           a.value("localId", Json()) == b.value("localId", Json()) &&
           a.value("machineId", Json()) == b.value("machineId", Json());
}

} // namespace

// Header names are matched case-insensitively; the first match wins and an absent header gives
// empty bytes.
QByteArray CloudSimulator::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

CloudSimulator::CloudSimulator(QString token, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_token(std::move(token)) {}

// Each successful call binds one more QTcpServer, but port and baseUrl report only the first one
// bound.
bool CloudSimulator::listen(const QHostAddress& address, quint16 port) {
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    bind(server);
    return true;
}

quint16 CloudSimulator::port() const {
    const auto all = servers();
    return all.isEmpty() ? 0 : all.first()->serverPort();
}

QString CloudSimulator::baseUrl() const {
    const auto all = servers();
    if (all.isEmpty())
        return {};
    QHostAddress host = all.first()->serverAddress();
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                                 : host.toString();
    return QStringLiteral("http://%1:%2").arg(hostText).arg(port());
}

void CloudSimulator::setClockOffset(std::chrono::milliseconds offset) {
    m_clockOffset = offset;
}

void CloudSimulator::setFault(Endpoint endpoint, Fault fault) {
    m_faults.insert(endpoint, fault);
}

// The body is sent verbatim with a JSON content type and takes the place of the endpoint's
// handler; stored data is left untouched.
void CloudSimulator::setAnswer(Endpoint endpoint, int status, QByteArray body) {
    m_answers.insert(endpoint, {status, std::move(body)});
}

void CloudSimulator::clearScripts() {
    m_faults.clear();
    m_answers.clear();
}

void CloudSimulator::setRefusedMachineId(QString machineId) {
    m_refusedMachineId = std::move(machineId);
}

void CloudSimulator::setDelay(std::chrono::milliseconds delay) {
    m_delay = delay;
}

// Agencies are keyed by code, so adding the same code again replaces the earlier entry.
void CloudSimulator::addAgency(Agency agency) {
    m_agencies.insert(agency.code, std::move(agency));
}

std::optional<CloudSimulator::Agency> CloudSimulator::agency(const QString& code) const {
    const auto it = m_agencies.find(code);
    return it == m_agencies.end() ? std::nullopt : std::optional(*it);
}

void CloudSimulator::setFile(const QString& path, QByteArray bytes) {
    m_files.insert(path, std::move(bytes));
}

QString CloudSimulator::url(const QString& path) const {
    return baseUrl() + path;
}

// Returns copies in arrival order, including refused and unauthorized requests.
std::vector<CloudSimulator::Request> CloudSimulator::requests(Endpoint endpoint) const {
    std::vector<Request> matching;
    for (const Request& request : m_requests) {
        if (request.endpoint == endpoint)
            matching.push_back(request);
    }
    return matching;
}

// Rows come back in storage order with six fields each; a field the uploaded row lacked comes back
// as null. consorcioId is kept in storage but not returned.
Json CloudSimulator::transactions(const QString& bancaId) const {
    Json list = Json::array();
    for (const StoredTransaction& stored : m_transactions) {
        if (stored.bancaId != bancaId)
            continue;
        const Json& t = stored.transaction;
        list.push_back(Json{{"type", t.value("type", Json())},
                            {"localId", t.value("localId", Json())},
                            {"machineId", t.value("machineId", Json())},
                            {"amount", t.value("amount", Json())},
                            {"isPaid", t.value("isPaid", Json())},
                            {"createdAt", t.value("createdAt", Json())}});
    }
    return list;
}

std::optional<CloudSimulator::Endpoint> CloudSimulator::endpointNamed(const QString& name) {
    for (const Route& route : routes) {
        if (name == QLatin1String(route.name))
            return route.endpoint;
    }
    return std::nullopt;
}

std::optional<CloudSimulator::Fault> CloudSimulator::faultNamed(const QString& name) {
    for (const auto& [text, fault] : faultNames) {
        if (name == text)
            return fault;
    }
    return std::nullopt;
}

QStringList CloudSimulator::endpointNames() {
    QStringList names;
    for (const Route& route : routes)
        names << QLatin1String(route.name);
    return names;
}

bool CloudSimulator::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Request received;
    // The method is taken from the enum key's name and uppercased, e.g. Post becomes "POST".
    received.method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
        static_cast<int>(request.method()));
    received.method = received.method.toUpper();
    received.path = request.url().path();
    received.headers = request.headers();
    received.body = request.body();
    // A body that is not JSON is stored as null, while body keeps the raw bytes.
    received.json =
        Json::parse(received.body.constBegin(), received.body.constEnd(), nullptr, false);
    if (received.json.is_discarded())
        received.json = Json();
    received.authorized = request.value("Authorization") == "Bearer " + m_token.toUtf8();

    QString segment;
    for (const Route& route : routes) {
        const QString path = QLatin1String(route.path);
        // A segment route needs at least one character after its prefix, so
        // "/api/agencias/resolve/" alone does not match. Everything after the prefix, slashes
        // included, becomes the segment.
        const bool matches = route.takesSegment ? received.path.startsWith(path) &&
                                                      received.path.size() > path.size()
                                                : received.path == path;
        if (request.method() == route.method && matches) {
            received.endpoint = route.endpoint;
            segment = received.path.mid(path.size());
            break;
        }
    }
    // Files are served only to GET and only when no API route matched.
    if (!received.endpoint && request.method() == QHttpServerRequest::Method::Get &&
        m_files.contains(received.path))
        received.endpoint = Endpoint::UpdateFile;
    // The update feed is public, like a download site.
    const bool needsToken = received.endpoint != Endpoint::UpdateFile;

    // Faults are looked up only for matched endpoints, so an unknown path always gets a plain 404.
    const Fault fault =
        received.endpoint ? m_faults.value(*received.endpoint, Fault::None) : Fault::None;
    QByteArray bytes;
    // Refusal comes before the token check, so even unauthorized requests are cut off. The abort
    // is queued to run after this call returns; nothing is written and no status is set.
    if (fault == Fault::Refuse) {
        QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
    } else if (!received.endpoint) {
        received.status = 404;
        bytes = httpAnswer(404, QByteArray::fromStdString(message("Ruta no encontrada").dump()),
                           "application/json");
    } else if (needsToken && !received.authorized) {
        received.status = 401;
        bytes = httpAnswer(401, QByteArray::fromStdString(message("No autorizado").dump()),
                           "application/json");
    } else if (fault == Fault::ServerError) {
        received.status = 500;
        bytes = httpAnswer(
            500,
            QByteArray::fromStdString(
                Json{{"success", false}, {"message", "Error simulado del servidor"}}.dump()),
            "application/json");
    } else if (fault == Fault::NotJson) {
        received.status = 200;
        bytes = httpAnswer(200, "<html><body>Servicio no disponible</body></html>", "text/html");
    } else if (m_answers.contains(*received.endpoint)) {
        const auto& [status, body] = m_answers.value(*received.endpoint);
        received.status = status;
        bytes = httpAnswer(status, body, "application/json");
    } else if (received.endpoint == Endpoint::UpdateFile) {
        received.status = 200;
        bytes = httpAnswer(200, m_files.value(received.path), "application/octet-stream");
    } else {
        // Only this branch reaches the handlers, so faults and scripted answers leave the stored
        // state untouched.
        const Answer answer = route(*received.endpoint, segment, received.json);
        received.status = answer.status;
        bytes = httpAnswer(answer.status, QByteArray::fromStdString(answer.body.dump()),
                           "application/json");
    }

    // The handler has already run and the status is recorded and signalled now; only the bytes are
    // late. The wait is Async::scaled(m_delay), and tying the timer to the socket drops the write
    // if the socket is destroyed first.
    if (fault == Fault::Delay) {
        // The work is done now, as a slow backend would; only the answer is late.
        QTimer::singleShot(Async::scaled(m_delay), socket,
                           [socket, bytes] { socket->write(bytes); });
    } else if (!bytes.isEmpty()) {
        socket->write(bytes);
    }
    // Every request is recorded, including refused and unknown ones.
    m_requests.push_back(received);
    emit requestHandled(received);
    return true;
}

void CloudSimulator::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    socket->write(httpAnswer(404, "{}", "application/json"));
}

CloudSimulator::Answer CloudSimulator::route(Endpoint endpoint, const QString& segment,
                                             const Json& body) {
    switch (endpoint) {
    case Endpoint::SyncTransactions:
        return syncTransactions(body);
    case Endpoint::UpdatePaid:
        return updatePaid(body);
    case Endpoint::DeleteTransactions:
        return deleteTransactions(body);
    case Endpoint::BancaTransactions:
        return {200, transactions(segment)};
    case Endpoint::MachineKeepAlives:
        // The upload must be an object with a "machines" array; "received" reports that array's
        // length.
        if (!body.is_object() || !body.value("machines", Json()).is_array())
            return {400, message("Cuerpo inválido")};
        m_keepAliveUploads.push_back(body);
        return {200, Json{{"success", true}, {"received", body["machines"].size()}}};
    case Endpoint::AuditTime:
        return auditTime();
    case Endpoint::ResolveAgencia:
        return resolveAgencia(segment);
    case Endpoint::InstallAgencia:
        return installAgencia(segment);
    case Endpoint::UpdateFile:
        // Update files are answered in handleRequest before route is reached.
        break; // answered with the file's bytes
    }
    return {404, message("Ruta no encontrada")};
}

std::vector<CloudSimulator::StoredTransaction>::iterator
CloudSimulator::findTransaction(const QString& bancaId, const Json& transaction) {
    return std::find_if(
        m_transactions.begin(), m_transactions.end(), [&](const StoredTransaction& stored) {
            return stored.bancaId == bancaId && sameTransaction(stored.transaction, transaction);
        });
}

CloudSimulator::Answer CloudSimulator::syncTransactions(const Json& body) {
    if (!body.is_object() || !body.value("transactions", Json()).is_array())
        return {400, Json{{"success", false}, {"message", "Cuerpo inválido"}}};
    const QString bancaId = textOf(body, "bancaId");
    // The check runs before anything is stored. One refused machine rejects the whole batch with
    // status 200 and success false, and no row is kept.
    if (!m_refusedMachineId.isEmpty()) {
        for (const Json& transaction : body["transactions"]) {
            if (textOf(transaction, "machineId") == m_refusedMachineId)
                return {200, Json{{"success", false},
                                  {"message",
                                   "Máquina no registrada: " + m_refusedMachineId.toStdString()}}};
        }
    }
    // A row sent again (after a lost answer) replaces the copy held.
    for (const Json& transaction : body["transactions"]) {
        StoredTransaction stored{bancaId, body.value("consorcioId", Json()), transaction};
        // A resent row is overwritten in place and keeps its position in the list.
        if (auto it = findTransaction(bancaId, transaction); it != m_transactions.end())
            *it = std::move(stored);
        else
            m_transactions.push_back(std::move(stored));
    }
    // "received" counts every row in the request, replacements included.
    return {200, Json{{"success", true}, {"received", body["transactions"].size()}}};
}

CloudSimulator::Answer CloudSimulator::updatePaid(const Json& body) {
    if (!body.is_object())
        return {400, Json{{"success", false}, {"message", "Cuerpo inválido"}}};
    // Only rows of type "DEBITO" can be marked paid. Example: localId 7 on machine M1 matches a
    // stored DEBITO 7 from M1 but never another type with that id.
    Json key{{"type", "DEBITO"},
             {"localId", body.value("localId", Json())},
             {"machineId", body.value("machineId", Json())}};
    const auto it = findTransaction(textOf(body, "bancaId"), key);
    if (it == m_transactions.end())
        return {404, Json{{"success", false}, {"message", "Transacción no encontrada"}}};
    // Marking an already-paid row again still answers 200.
    it->transaction["isPaid"] = true;
    return {200, Json{{"success", true}}};
}

CloudSimulator::Answer CloudSimulator::deleteTransactions(const Json& body) {
    if (!body.is_object() || !body.value("transactions", Json()).is_array())
        return {400, Json{{"success", false}, {"message", "Cuerpo inválido"}}};
    const QString bancaId = textOf(body, "bancaId");
    int deleted = 0;
    // Rows with no stored match are skipped without error. A row listed twice is deleted once,
    // since the second search finds nothing.
    for (const Json& transaction : body["transactions"]) {
        if (auto it = findTransaction(bancaId, transaction); it != m_transactions.end()) {
            m_transactions.erase(it);
            ++deleted;
        }
    }
    return {200, Json{{"success", true}, {"deleted", deleted}}};
}

CloudSimulator::Answer CloudSimulator::auditTime() const {
    // The offset shifts the reported time only; Clock::nowUtc itself is unchanged.
    const QDateTime now = Clock::nowUtc().addMSecs(m_clockOffset.count());
    return {200,
            Json{{"unixMs", now.toMSecsSinceEpoch()}, {"utcNow", toStd(TextFormat::isoUtc(now))}}};
}

CloudSimulator::Answer CloudSimulator::resolveAgencia(const QString& code) const {
    const auto found = agency(code);
    if (!found)
        return {404, message("Agencia no encontrada")};
    // agenciaAddress is left out when the agency has none, while message is always present, as
    // null when unset.
    Json answer{{"isInstalled", found->isInstalled},
                {"isActive", found->isActive},
                {"agenciaName", toStd(found->agenciaName)}};
    if (found->agenciaAddress)
        answer["agenciaAddress"] = toStd(*found->agenciaAddress);
    answer["consorcioName"] = toStd(found->consorcioName);
    answer["consorcioCode"] = toStd(found->consorcioCode);
    answer["agenciaCode"] = toStd(found->agenciaCode);
    answer["message"] = orNull(found->message);
    return {200, answer};
}

CloudSimulator::Answer CloudSimulator::installAgencia(const QString& code) {
    const auto it = m_agencies.find(code);
    if (it == m_agencies.end())
        return {404, message("Agencia no encontrada")};
    // Inactivity is checked before installation, so an inactive agency that is also installed
    // answers with the inactive message.
    if (!it->isActive)
        return {409, message("La agencia no está activa")};
    if (it->isInstalled)
        return {409, message("La agencia ya está instalada")};
    // The flag persists, so a second install answers 409 and later resolves report isInstalled
    // true.
    it->isInstalled = true;
    return {200, Json{{"code", toStd(it->agenciaCode)}}};
}
