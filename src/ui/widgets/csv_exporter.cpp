/*
 * Runs one CSV export as a coroutine: it asks for a path, gathers the rows, and writes them with
 * CsvExportJob while a timer copies the shared progress onto a ProgressCard, then reports the
 * outcome. One Progress object is shared by the card's cancel callback, which sets cancelled, the
 * ticker, which reads written, and the writer. Whatever happens, the ticker stops and the card
 * finishes before any message is shown.
 */
#include "ui/widgets/csv_exporter.h"

#include "core/platform/logger.h"
#include "ui/platform/print_share_service.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/theme.h"

#include <QDir>
#include <QTimer>

namespace {

Logger& csvExporterLogger() {
    return Logger::get(QStringLiteral("CsvExporter"));
}

void tell(QWidget* from, const QString& text, const QColor& colour) {
    MessageBar::showMessage(from, text, colour, MessageBar::standardDurationMs,
                            MessageBar::Style::Floating);
}

} // namespace

QString CsvExporter::progressText(std::size_t written, std::size_t count) {
    // Integer percent, rounded down: 45 of 100 rows gives 45, 2 of 3 gives 66, and zero rows reads
    // as 100.
    const std::size_t percent = count == 0 ? 100 : written * 100 / count;
    return QStringLiteral("Exportando CSV... %1 %").arg(percent);
}

QCoro::Task<void> CsvExporter::run(QPointer<QWidget> from, QString fileName, Gather gather) {
    auto ask = PrintShareService::instance().chooseSavePath(
        from, QStringLiteral("Exportar CSV"), fileName, QStringLiteral("CSV (*.csv)"));
    const std::optional<QString> path = co_await std::move(ask);
    // No path ends the export quietly, and so does a source widget that has gone away.
    if (!path || !from)
        co_return;

    auto progress = std::make_shared<CsvExportJob::Progress>();
    const QPointer<ProgressCard> card =
        ProgressCard::begin(from, QStringLiteral("Leyendo datos..."));
    // The callback only sets a flag, which is checked after gathering and passed on to the writer.
    card->allowCancel([progress] { progress->cancelled = true; });
    QTimer ticker;
    bool written = false;
    QString failure;
    try {
        auto read = gather();
        Rows rows = co_await std::move(read);
        if (!progress->cancelled) {
            ticker.setInterval(progressPeriod);
            // The lambda captures the card as a QPointer and the count by value, so it still works
            // after the rows are moved into the writer.
            QObject::connect(&ticker, &QTimer::timeout, [card, progress, count = rows.count] {
                if (card && !card->isCancelled())
                    card->setText(progressText(progress->written, count));
            });
            ticker.start();
            if (card && !card->isCancelled())
                card->setText(progressText(0, rows.count));
            auto write = CsvExportJob::write(*path, std::move(rows.header), rows.count,
                                             std::move(rows.rowAt), progress);
            // written stays false when the export was cancelled before writing or when write
            // returns false, and either case leads to the "cancelled" message.
            written = co_await std::move(write);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        csvExporterLogger().severe(QStringLiteral("Error al exportar CSV: ") + failure,
                                   ErrorInfo::from(error));
    }
    // Stopped before the card finishes, so no tick can set text on a finished card.
    ticker.stop();
    if (card)
        card->finish();
    // The card is finished first; if the widget is gone, no message is shown.
    if (!from)
        co_return;
    if (!failure.isEmpty())
        tell(from, QStringLiteral("Error al exportar CSV: ") + failure, Theme::error());
    else if (written)
        tell(from, QStringLiteral("CSV guardado en ") + QDir::toNativeSeparators(*path),
             Theme::success());
    else
        tell(from, QStringLiteral("Exportación cancelada"), Theme::warning());
}
