/*
 * Builds a cash close's ticket as a PDF and opens it in the ticket preview. The bank and branch
 * names come from settings, with fixed fallbacks. Machine names for the close's lines are looked
 * up on the calling thread. Only the PDF generation runs off the event loop. Any exception becomes
 * a floating error message on the parent, and nothing at all is shown if the parent was destroyed
 * meanwhile.
 */
#include "ui/widgets/cash_close_preview.h"

#include "core/platform/clock.h"
#include "core/platform/log_record.h"
#include "core/platform/off_thread.h"
#include "core/services/tickets_service.h"
#include "core/utils/settings_handler.h"
#include "report/platform/bundled_fonts.h"
#include "report/services/cash_close_ticket.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QPointer>

namespace CashClosePreview {

QCoro::Task<void> show(QWidget* parent, CashClose close, bool reprint) {
    // The parent may be destroyed while the PDF is built; both the message and the preview need it
    // alive.
    const QPointer<QWidget> guard(parent);
    QByteArray pdf;
    QString failure;
    try {
        const QString bankName =
            SettingsHandler::getBankName().value_or(QStringLiteral("Nombre de Banca"));
        const QString branchName =
            SettingsHandler::getBranchName().value_or(QStringLiteral("Sucursal"));
        CashCloseTicket::MachineNames names;
        // One name lookup per line of the close, done before leaving the thread.
        for (const CashCloseLine& line : close.figures.lines)
            names.insert(line.machineId, TicketsService::_getMachineName(line.machineId));
        // Fonts are registered on this thread before the build that lays them out.
        BundledFonts::registerAll();
        // Everything is captured by value for the worker; printedAt is the time the preview was
        // asked for.
        auto build = [bankName, branchName, close, reprint, printedAt = Clock::now(), names] {
            return CashCloseTicket::generatePDF(bankName, branchName, close, reprint, printedAt,
                                                names);
        };
        auto task = OffThread::run(std::move(build));
        pdf = co_await std::move(task);
    } catch (const std::exception& error) {
        // Failures from settings, name lookups or PDF generation all end up here.
        failure = QStringLiteral("Error al generar PDF: ") + ErrorInfo::screenTextOf(error);
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        MessageBar::showMessage(guard, failure, Theme::error(), MessageBar::standardDurationMs,
                                MessageBar::Style::Floating);
        co_return;
    }
    // The preview's file name comes from the close itself.
    TicketPreviewDialog::showPreview(guard, std::move(pdf), CashCloseTicket::fileName(close));
}

} // namespace CashClosePreview
