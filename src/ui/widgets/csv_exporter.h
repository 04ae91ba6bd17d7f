#pragma once

#include "core/services/csv_export_job.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// "Exportar CSV": asks where to save (the system's save dialog), gathers the
// rows and writes them off the event loop behind a progress card whose
// "Cancelar" stops it, then says on the screen where the file went, that it
// was cancelled, or why it failed.
class CsvExporter {
public:
    struct Rows {
        QStringList header;
        std::size_t count = 0;
        CsvExportJob::RowAt rowAt;
    };
    // Reads what to export; run once the place to save is chosen.
    using Gather = std::function<QCoro::Task<Rows>()>;

    static constexpr std::chrono::milliseconds progressPeriod{100};

    // fileName: what the save dialog offers ("Reporte_2025-03-01_2025-03-05.csv").
    static QCoro::Task<void> run(QPointer<QWidget> from, QString fileName, Gather gather);
    // "Exportando CSV... 45 %".
    static QString progressText(std::size_t written, std::size_t count);
};
