/*
 * Test fixture helpers that start the simulated board for machine "7" with the link token and a
 * shortened time scale. Afterwards they read back what the credits table holds and which credit
 * requests reached the board, so a test can compare stored amounts with sent amounts.
 */
#include "support/board_fixture.h"

#include "core/platform/async.h"
#include "core/platform/deployment.h"
#include "core/services/database_service.h"

namespace {
std::vector<Json> creditRows() {
    QSqlQuery query = DatabaseService::exec(QStringLiteral("SELECT * FROM credits ORDER BY id"));
    return DatabaseService::rows(query);
}
} // namespace

BoardFixture::BoardFixture()
    : m_board(BoardSimulator::Options{QStringLiteral("7"), token}) {}

void BoardFixture::SetUp() {
    Deployment::setValuesForTests({{Deployment::machineLinkToken, token}});
    Async::setTimeScale(timeScale);
    // ASSERT_TRUE inside SetUp stops the test before its body runs when the board cannot start.
    ASSERT_TRUE(m_board.start());
}

std::vector<QString> BoardFixture::storedStatuses() {
    std::vector<QString> statuses;
    for (const Json& row : creditRows())
        statuses.push_back(fromStd(row["status"].get<std::string>()));
    return statuses;
}

std::vector<double> BoardFixture::storedAmounts() {
    std::vector<double> amounts;
    for (const Json& row : creditRows())
        amounts.push_back(double(row["amountCents"].get<qint64>()) / 100.0);
    return amounts;
}

std::vector<double> BoardFixture::sentAmounts() const {
    std::vector<double> amounts;
    for (const BoardRequest& request : m_board.received()) {
        if (request.path == BoardSimulator::creditPath)
            amounts.push_back(request.body.value("amount", -1.0));
    }
    return amounts;
}
