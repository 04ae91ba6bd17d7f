#pragma once

#include "core/models/credit.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace TicketRows {
inline const QDate firstDay(2024, 1, 1);
inline constexpr int days = 365;
} // namespace TicketRows

// A year of credits and prizes (half each) for the benches of lists and
// reports, in time order as they arrive in use. machines == 1 puts every row
// on machine "1"; undatedEvery > 0 gives that share of rows a time that is no
// date, as old imports left them.
inline void fillTicketRows(int rows, int machines, int undatedEvery = 0) {
    using TicketRows::days;
    using TicketRows::firstDay;
    QSqlDatabase db = DatabaseService::database();
    QRandomGenerator random(20250305);
    const QStringList statuses = {Credit::entregado, Credit::entregado, Credit::entregado,
                                  Credit::entregado, Credit::fallido,   Credit::sinConfirmar};
    db.transaction();
    QSqlQuery credit(db);
    credit.prepare(QStringLiteral("INSERT INTO credits (machineId, amountCents, status, createdAt, "
                                  "syncStatus) VALUES (?, ?, ?, ?, 'SENT')"));
    QSqlQuery win(db);
    win.prepare(
        QStringLiteral("INSERT INTO wins (machineId, amountCents, paid, createdAt, syncStatus) "
                       "VALUES (?, ?, ?, ?, 'SENT')"));
    std::vector<QDateTime> times;
    times.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        times.emplace_back(firstDay.addDays(random.bounded(days)),
                           QTime(0, 0).addMSecs(random.bounded(86'400'000)));
    std::sort(times.begin(), times.end());
    for (int i = 0; i < rows; ++i) {
        const int machine = machines > 1 ? 1 + random.bounded(machines) : 1;
        QSqlQuery& query = i % 2 == 0 ? credit : win;
        query.addBindValue(QString::number(machine));
        query.addBindValue(10000 * (1 + random.bounded(20)));
        if (i % 2 == 0)
            query.addBindValue(statuses[random.bounded(statuses.size())]);
        else
            query.addBindValue(random.bounded(2));
        const bool undated = undatedEvery > 0 && i % undatedEvery == 7;
        query.addBindValue(undated ? QStringLiteral("sin fecha")
                                   : TextFormat::isoLocal(times[static_cast<size_t>(i)]));
        if (!query.exec())
            qFatal("insert failed");
    }
    db.commit();
}
