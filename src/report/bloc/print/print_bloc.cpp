/*
 * Handles a print event by emitting Printing, building the report PDF on the thread pool, then
 * emitting PrintReady with the bytes and a file name, or PrintError with the exception's text.
 */
#include "report/bloc/print/print_bloc.h"

#include "core/platform/clock.h"
#include "core/platform/off_thread.h"
#include "report/platform/bundled_fonts.h"
#include "report/services/thermal_printer_service.h"

PrintBloc::PrintBloc(QObject* parent)
    : Bloc(PrintInitial{}, parent) {}

QString PrintBloc::fileNameFor(const QDateTime& startDate) {
    const QDate day = startDate.date();
    // Month and day are not zero-padded, so these names do not sort by date as text.
    return QStringLiteral("Reporte_%1_%2_%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QCoro::Task<void> PrintBloc::onEvent(PrintEvent event) {
    emitState(Printing{});
    // Computed before the event is moved into the build lambda below, while its start date can
    // still be read.
    const QString fileName = fileNameFor(event.startDate);
    try {
        // Built on the thread pool: the screen keeps answering meanwhile.
        BundledFonts::registerAll();
        // The event is moved into the lambda, not copied. printedAt is read here, on the event
        // loop, so the report shows when the print was requested.
        auto build = [event = std::move(event), printedAt = Clock::now()] {
            return ThermalPrinterService::generateTicketPDF(
                event.bankName, event.branchName, event.startDate, event.endDate,
                event.machineCount, event.tickets, printedAt);
        };
        auto task = OffThread::run(std::move(build));
        QByteArray pdf = co_await std::move(task);
        emitState(PrintReady{std::move(pdf), fileName});
    } catch (const std::exception& error) {
        emitState(
            PrintError{QStringLiteral("Error al generar PDF: ") + QString::fromUtf8(error.what())});
    }
}
