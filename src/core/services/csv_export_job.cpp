/*
 * Writes a CSV export on another thread through QSaveFile, so the target file appears only on
 * commit. write moves its arguments into a task that OffThread runs. writeRows builds the byte
 * order mark, the header and then the rows in chunks, checking the shared cancel flag and updating
 * the written count at each chunk.
 */
#include "core/services/csv_export_job.h"

#include "core/platform/app_error.h"
#include "core/platform/csv_writer.h"
#include "core/platform/off_thread.h"

#include <QSaveFile>

namespace {

// Rows written between two looks at the cancel flag and two writes to the file.
constexpr std::size_t rowsPerChunk = 1000;

AppError writeError(const QString& path, const QSaveFile& file) {
    return AppError(QStringLiteral("no se pudo guardar %1: %2").arg(path, file.errorString()));
}

// On the writing thread.
bool writeRows(const QString& path, const QStringList& header, std::size_t rowCount,
               const CsvExportJob::RowAt& rowAt, CsvExportJob::Progress& progress) {
    // QSaveFile writes aside: only commit replaces the target, and cancelWriting drops what was
    // written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file);
    QByteArray chunk = CsvWriter::byteOrderMark() + CsvWriter::line(header);
    for (std::size_t row = 0; row < rowCount; ++row) {
        chunk += CsvWriter::line(rowAt(row));
        // Flushes after every 1000th row and after the last one: 2500 rows flush at 1000, 2000 and
        // 2500.
        if ((row + 1) % rowsPerChunk != 0 && row + 1 != rowCount)
            continue;
        if (progress.cancelled) {
            file.cancelWriting();
            return false;
        }
        if (file.write(chunk) != chunk.size())
            throw writeError(path, file);
        chunk.clear();
        // written grows by whole chunks, not row by row.
        progress.written = row + 1;
    }
    if (progress.cancelled) {
        file.cancelWriting();
        return false;
    }
    // With zero rows the loop never runs, so the byte order mark and header are written here.
    if (!chunk.isEmpty() && file.write(chunk) != chunk.size())
        throw writeError(path, file);
    if (!file.commit())
        throw writeError(path, file);
    return true;
}

} // namespace

QCoro::Task<bool> CsvExportJob::write(QString path, QStringList header, std::size_t rowCount,
                                      RowAt rowAt, std::shared_ptr<Progress> progress) {
    // The shared_ptr is copied into the task, so Progress stays alive while the thread writes.
    auto work = [path = std::move(path), header = std::move(header), rowCount,
                 rowAt = std::move(rowAt), progress]() {
        return writeRows(path, header, rowCount, rowAt, *progress);
    };
    auto task = OffThread::run(std::move(work));
    co_return co_await std::move(task);
}
