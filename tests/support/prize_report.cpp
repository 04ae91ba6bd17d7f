/*
 * Builds a POST /api/v1/win request with a bearer token and a JSON body. It calls the server's
 * handler directly, waits for its task and returns the answer's winId.
 */
#include "support/prize_report.h"

#include "core/platform/json.h"
#include "core/platform/server_request.h"
#include "core/services/http_server_service.h"
#include "support/async_test.h"

#include <gtest/gtest.h>

qint64 reportPrize(const QString& machineId, Money amount, const QString& token) {
    ServerRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/win");
    request.headers.append(qMakePair(QByteArray("Authorization"), ("Bearer " + token).toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QByteArray::fromStdString(
        Json{{"machineId", machineId.toStdString()}, {"amount", amount.toReal()}}.dump());
    const ServerResponse answer = awaitTask(HttpServerService::_handlePostWin(request));
    // A status other than 200 is a non-fatal failure that prints the body.
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    const Json body = Json::parse(answer.body.toStdString(), nullptr, false);
    // A body that does not parse, is not an object or lacks winId yields 0.
    return body.is_object() ? body.value("winId", qint64(0)) : 0;
}
