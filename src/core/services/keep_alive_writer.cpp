#include "core/services/keep_alive_writer.h"

#include "core/platform/async.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/machine_updates.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace {

QHash<QString, KeepAliveRow> pending;
bool flushing = false;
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
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { KeepAliveWriter::flush(); });
    }
    // Not restarted by later reports: a report waits at most one interval.
    if (!timer->isActive())
        timer->start(Async::scaled(KeepAliveWriter::writeInterval));
}

} // namespace

void KeepAliveWriter::record(KeepAliveRow row) {
    // Told after the report waits here: readers of the table see it.
    const KeepAliveRow reported = row;
    QString machineId = row.machineId;
    pending.insert(std::move(machineId), std::move(row));
    schedule();
    MachineUpdates::notifyKeepAlive(reported);
}

void KeepAliveWriter::flush() {
    if (flushing || pending.isEmpty())
        return;
    flushing = true;
    if (timer)
        timer->stop();
    QHash<QString, KeepAliveRow> batch;
    batch.swap(pending);
    std::vector<KeepAliveRow> rows;
    rows.reserve(batch.size());
    for (const KeepAliveRow& row : std::as_const(batch))
        rows.push_back(row);
    try {
        DatabaseService::upsertKeepAlives(rows);
    } catch (const std::exception& error) {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            if (!pending.contains(it.key()))
                pending.insert(it.key(), it.value());
        }
        Logger::get(QStringLiteral("HttpServerService"))
            .severe(QStringLiteral("Error en POST keepalive: ") + QString::fromUtf8(error.what()),
                    ErrorInfo::from(error));
    }
    flushing = false;
    if (!pending.isEmpty())
        schedule();
}

std::vector<Json> KeepAliveWriter::waitingRows() {
    std::vector<Json> rows;
    rows.reserve(static_cast<size_t>(pending.size()));
    auto textOrNull = [](const std::optional<QString>& text) -> Json {
        return text ? Json(text->toStdString()) : Json(nullptr);
    };
    for (const KeepAliveRow& row : std::as_const(pending)) {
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
    return int(pending.size());
}

void KeepAliveWriter::resetForTests() {
    pending.clear();
    if (timer)
        timer->stop();
}
