#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// Writes one table to a CSV file off the event loop: the byte order mark and
// the header row, then the rows one by one, counting them as it goes. A
// cancel stops it between two rows. The file appears whole or not at all:
// a cancelled or failed export leaves no file and no part of one.
class CsvExportJob {
public:
    // The fields of a row, by its number; called on the writing thread, so it
    // may touch only the values it holds.
    using RowAt = std::function<QStringList(std::size_t row)>;

    // Shared between the caller and the writing thread.
    struct Progress {
        std::atomic<std::size_t> written{0};
        std::atomic<bool> cancelled{false};
    };

    // True once the file is in place, false when cancelled. Throws AppError
    // when the file cannot be written.
    static QCoro::Task<bool> write(QString path, QStringList header, std::size_t rowCount,
                                   RowAt rowAt, std::shared_ptr<Progress> progress);
};
