#include "core/services/keep_alive_writer.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"
#include "core/services/machine_updates.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace {

QHash<QString, KeepAliveRow> pending;
// The batch the database writer has and has not committed yet.
QHash<QString, KeepAliveRow> writing;
QPointer<QTimer> timer;
bool quitHooked = false;

void schedule() {
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setObjectName(QStringLiteral("KeepAliveWriter.timer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { KeepAliveWriter::flush(); });
    }
    if (!quitHooked && QCoreApplication::instance()) {
        quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            KeepAliveWriter::flush();
            DatabaseWriter::waitForIdle();
        });
    }
    // Not restarted by later reports: a report waits at most one interval.
    if (!timer->isActive())
        timer->start(Async::scaled(KeepAliveWriter::writeInterval));
}

} // namespace

bool KeepAliveWriter::record(KeepAliveRow row) {
    // Told after the report waits here: readers of the table see it.
    const KeepAliveRow reported = row;
    QString machineId = row.machineId;
    pending.insert(std::move(machineId), std::move(row));
    schedule();
    return MachineUpdates::notifyKeepAlive(reported);
}

// One batch in flight at a time: a later one waits, so that no older report
// can be committed after a newer one of the same board.
QCoro::Task<void> writeBatch() {
    writing.swap(pending);
    std::vector<KeepAliveRow> rows;
    rows.reserve(writing.size());
    for (const KeepAliveRow& row : std::as_const(writing))
        rows.push_back(row);
    try {
        auto written = DatabaseWriter::write([rows] { DatabaseService::upsertKeepAlives(rows); },
                                             DatabaseWriter::Durability::Relaxed);
        co_await std::move(written);
    } catch (const std::exception& error) {
        for (auto it = writing.cbegin(); it != writing.cend(); ++it) {
            if (!pending.contains(it.key()))
                pending.insert(it.key(), it.value());
        }
        Logger::get(QStringLiteral("HttpServerService"))
            .severe(QStringLiteral("Error en POST keepalive: ") + QString::fromUtf8(error.what()),
                    ErrorInfo::from(error));
    }
    writing.clear();
    if (!pending.isEmpty())
        schedule();
}

void KeepAliveWriter::flush() {
    if (!writing.isEmpty() || pending.isEmpty())
        return;
    if (timer)
        timer->stop();
    Async::fireAndForget(writeBatch());
}

std::vector<Json> KeepAliveWriter::waitingRows() {
    // A report waiting replaces the same board's report being written.
    QHash<QString, KeepAliveRow> latest = writing;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        latest.insert(it.key(), it.value());
    std::vector<Json> rows;
    rows.reserve(static_cast<size_t>(latest.size()));
    auto textOrNull = [](const std::optional<QString>& text) -> Json {
        return text ? Json(text->toStdString()) : Json(nullptr);
    };
    for (const KeepAliveRow& row : std::as_const(latest)) {
        Json json = Json::object();
        json["machineId"] = row.machineId.toStdString();
        json["lastSeen"] = TextFormat::isoLocal(row.lastSeen).toStdString();
        json["ip"] = textOrNull(row.ip);
        json["firmversion"] = textOrNull(row.firmversion);
        rows.push_back(std::move(json));
    }
    return rows;
}

int KeepAliveWriter::pendingCount() {
    return int(pending.size() + writing.size());
}

void KeepAliveWriter::resetForTests() {
    pending.clear();
    writing.clear();
    if (timer)
        timer->stop();
}
