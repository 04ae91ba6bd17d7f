/*
 * Tests the service that finds this computer's local address and posts it to each board listed in
 * the keepalives table. BoardFixture runs a simulated board at m_board, and useAddresses replaces
 * the interface list the resolver reads. keepAlive seeds table rows whose age sets their order.
 * Each test runs syncNow to the end with awaitTask, then checks what the board received and the
 * log lines captured in m_log. Each sync ends with one summary line counting successes and
 * failures, unless no usable address is found.
 */
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/services/database_service.h"
#include "core/services/local_ip_sync_service.h"
#include "core/utils/local_ip_resolver.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/board_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

class LocalIpSync : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // Every test starts with one private address on one interface, so the resolver's only
        // candidate is 192.168.1.50.
        useAddresses({"192.168.1.50"});
    }

    static void useAddresses(const QStringList& addresses) {
        LocalIpResolver::Interface nic{"Ethernet", {}};
        for (const QString& address : addresses)
            nic.addresses << QHostAddress(address);
        // The lambda holds its own copy of nic, so the source keeps returning this list after the
        // call returns.
        LocalIpResolver::setInterfaceSource([nic] { return std::vector{nic}; });
    }

    // Rows are read newest first: a larger age sorts later.
    static void keepAlive(const QString& machineId, const std::optional<QString>& ip,
                          int ageSeconds = 0) {
        // The age is subtracted from Clock::now(), so age 10 stores a lastSeen 10 s earlier than
        // age 0. Every seeded row gets firmware "2.1".
        DatabaseService::upsertKeepAlive(machineId, Clock::now().addSecs(-ageSeconds), "2.1", ip);
    }

    QStringList messagesStartingWith(const QString& prefix) const {
        QStringList found;
        for (const LogRecord& record : m_log.records()) {
            if (record.message.startsWith(prefix))
                found << record.message;
        }
        return found;
    }

    QString lastSummary() const {
        const QStringList summaries =
            messagesStartingWith("LocalIpSyncService: Sincronización completada.");
        // One test runs several syncs, each adding a summary, so the last one is taken. The result
        // is empty when no sync got as far as the summary.
        return summaries.isEmpty() ? QString() : summaries.back();
    }

    LogCapture m_log;
};

} // namespace

TEST_F(LocalIpSync, OneRequestPerDistinctBoardAddress) {
    // Boards 7 and 8 share one address, 9 has none and 10 an empty one. That makes four rows but
    // only one usable distinct address, so one request.
    keepAlive("7", m_board.ip());
    keepAlive("8", m_board.ip(), 10);
    keepAlive("9", std::nullopt, 20);
    keepAlive("10", "", 30);
    awaitTask(LocalIpSyncService::syncNow());

    ASSERT_EQ(m_board.receivedCount(BoardSimulator::hostIpPath), 1);
    const BoardRequest& request = m_board.received().front();
    // The body is exactly one JSON object whose "host" is the chosen local address.
    EXPECT_EQ(request.rawBody, R"({"host":"192.168.1.50"})");
    EXPECT_TRUE(request.authorized);
    const QString ip = m_board.ip();
    for (const QString& message :
         {QString("LocalIpSyncService: Obtenida IP local: 192.168.1.50"),
          QString("LocalIpSyncService: Encontradas 4 máquinas registradas"),
          QString("LocalIpSyncService: Enviando IP local a 1 máquinas"),
          "Enviando IP local a máquina: " + ip + " -> 192.168.1.50",
          "Respuesta de máquina " + ip + ": ack=true, error=0",
          "IP local enviada exitosamente a máquina " + ip})
        EXPECT_TRUE(m_log.hasMessage(message)) << message.toStdString();
    EXPECT_EQ(lastSummary(), "LocalIpSyncService: Sincronización completada. Exitosas: 1, "
                             "Fallidas: 0, IP enviada: 192.168.1.50");
}

TEST_F(LocalIpSync, EachBoardAnswerCountsAndIsLogged) {
    keepAlive("7", m_board.ip());
    const QString ip = m_board.ip();
    // One board is synced per case, so failures are 1 minus successes. messagesStartingWith sees
    // the whole test's log, so each expected message appears in only one case.
    struct Case {
        const char* name;
        BoardReply reply;
        QString message;
        int successes;
    };
    const Case cases[] = {
        {"ack as text", BoardReply::ackText(), "IP local enviada exitosamente a máquina " + ip, 1},
        {"nack", BoardReply::nack(), "Máquina " + ip + " no confirmó recepción (ack=false)", 0},
        {"error with ack", BoardReply::error(10),
         "Error recibido de máquina " + ip + ": código 10 - Machine ID incorrecto", 0},
        {"unknown error as text", BoardReply::error(" 77 "),
         "Error recibido de máquina " + ip + ": código 77 - Código de error desconocido (77)", 0},
        {"status 500", BoardReply::httpStatus(500),
         "Error HTTP al enviar IP local a " + ip + R"(: 500 - {"error":"fallo simulado"})", 0},
        {"not json", BoardReply::notJson(),
         "Error de comunicación al enviar IP local a " + ip + ": respuesta no es JSON", 0},
        {"no answer in time", BoardReply::noAnswer(),
         "Error de comunicación al enviar IP local a " + ip + ": sin respuesta de la máquina", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_board.setReply(BoardSimulator::hostIpPath, c.reply);
        awaitTask(LocalIpSyncService::syncNow());
        EXPECT_EQ(messagesStartingWith(c.message).size(), 1);
        EXPECT_EQ(lastSummary(), QString("LocalIpSyncService: Sincronización completada. "
                                         "Exitosas: %1, Fallidas: %2, IP enviada: 192.168.1.50")
                                     .arg(c.successes)
                                     .arg(1 - c.successes));
    }
}

TEST_F(LocalIpSync, AFailedBoardDoesNotStopTheNextInRowOrder) {
    // Starting and then stopping a second simulator leaves an address where nothing answers.
    BoardSimulator gone(BoardSimulator::Options{"8", token});
    ASSERT_TRUE(gone.start());
    gone.stop();
    // Row order is 8 (newest), 7, then 9. Rows 8 and 9 share gone's address, so only two sends
    // happen. The failure on gone comes first and does not stop the send to m_board.
    keepAlive("8", gone.ip());
    keepAlive("7", m_board.ip(), 10);
    keepAlive("9", gone.ip(), 20);
    awaitTask(LocalIpSyncService::syncNow());

    EXPECT_EQ(messagesStartingWith("Enviando IP local a máquina: "),
              QStringList({"Enviando IP local a máquina: " + gone.ip() + " -> 192.168.1.50",
                           "Enviando IP local a máquina: " + m_board.ip() + " -> 192.168.1.50"}));
    EXPECT_EQ(messagesStartingWith("Error de comunicación al enviar IP local a " + gone.ip() + ": ")
                  .size(),
              1);
    // The live board got exactly one request, even though it was second in row order.
    EXPECT_EQ(m_board.receivedCount(BoardSimulator::hostIpPath), 1);
    EXPECT_EQ(lastSummary(), "LocalIpSyncService: Sincronización completada. Exitosas: 1, "
                             "Fallidas: 1, IP enviada: 192.168.1.50");
}

TEST_F(LocalIpSync, WithoutUsableLocalAddressNothingIsSent) {
    // Loopback, link-local IPv4 and link-local IPv6 are all rejected, so no local address is found
    // and the board is never contacted.
    useAddresses({"127.0.0.1", "169.254.7.7", "fe80::1"});
    keepAlive("7", m_board.ip());
    awaitTask(LocalIpSyncService::syncNow());
    EXPECT_TRUE(m_log.hasMessage("No se pudo obtener la IP local, se omite el envío"));
    EXPECT_FALSE(m_log.hasMessageStartingWith("LocalIpSyncService: Obtenida IP local"));
    EXPECT_TRUE(m_board.received().empty());
}

TEST_F(LocalIpSync, WithoutBoardAddressesNothingIsSent) {
    // With an empty table the service stops before counting machines.
    awaitTask(LocalIpSyncService::syncNow());
    EXPECT_TRUE(m_log.hasMessage("LocalIpSyncService: No hay máquinas registradas en keepalives"));

    // Rows with null or empty addresses are counted as registered but give no target, so no sync
    // reaches the summary.
    keepAlive("7", std::nullopt);
    keepAlive("8", "");
    awaitTask(LocalIpSyncService::syncNow());
    EXPECT_TRUE(m_log.hasMessage("LocalIpSyncService: Encontradas 2 máquinas registradas"));
    EXPECT_TRUE(
        m_log.hasMessage("LocalIpSyncService: No se encontraron IPs válidas en keepalives"));
    EXPECT_TRUE(lastSummary().isEmpty());
}

TEST_F(LocalIpSync, AddressChangeLoggedOnlyAgainstThePreviousSync) {
    useAddresses({"192.168.1.50", "10.0.0.7"});
    awaitTask(LocalIpSyncService::syncNow());
    awaitTask(LocalIpSyncService::syncNow());
    EXPECT_FALSE(m_log.hasMessageStartingWith("CAMBIO DE IP DETECTADO"));

    // The operator chooses the other address.
    SettingsHandler::setPreferredLocalIp("10.0.0.7");
    awaitTask(LocalIpSyncService::syncNow());
    awaitTask(LocalIpSyncService::syncNow());
    EXPECT_EQ(messagesStartingWith("CAMBIO DE IP DETECTADO"),
              QStringList({"CAMBIO DE IP DETECTADO: 192.168.1.50 -> 10.0.0.7"}));
    EXPECT_EQ(m_log.count("LocalIpSyncService: Obtenida IP local: 10.0.0.7"), 2);
}

TEST_F(LocalIpSync, StartSyncsAtOnceThenEveryPeriodAndOnlyOnce) {
    // Five minutes pass in 0.6 s.
    Async::setTimeScale(0.002);
    const QString synced = "LocalIpSyncService: Obtenida IP local: 192.168.1.50";
    LocalIpSyncService::start();
    // A second start is ignored, as the single start message shows.
    LocalIpSyncService::start();
    EXPECT_EQ(m_log.count("LocalIpSyncService: Iniciando sincronización periódica cada 5 minutos"),
              1);
    // start runs the first sync at once, before any time passes.
    EXPECT_EQ(m_log.count(synced), 1);
    // The second sync comes after one scaled five-minute period.
    EXPECT_TRUE(waitUntil([&] { return m_log.count(synced) == 2; }));
}
