/*
 * Implements the print and share service with the desktop's dialogs. Printing loads the PDF, sizes
 * a printer to its first page, and awaits the print dialog as a coroutine. It then either repaints
 * a ticket from the layout the PDF carries or rasterises every page in horizontal bands. Sharing
 * gets a path through chooseSavePath, writes the bytes, and hands the containing folder to the
 * folder opener.
 */
#include "ui/platform/desktop_print_share_service.h"

#include "core/platform/app_error.h"
#include "core/platform/logger.h"
#include "report/services/ticket_document.h"
#include "ui/theme/dialog_waiter.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Pixels rendered at once: a long roll at a high resolution is drawn in bands.
constexpr qint64 maxBandPixels = 4 * 1024 * 1024;

Logger& desktopPrintShareLogger() {
    return Logger::get(QStringLiteral("PrintShareService"));
}

// ExactMatch keeps the size exactly as given instead of matching it to a nearby standard paper.
QPageSize exactPageSize(const QSizeF& points) {
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

// The document reads from the buffer, so the buffer must outlive it; in printPdf it is declared
// first for that reason. A PDF with no pages counts as unreadable.
void loadDocument(QPdfDocument& document, QBuffer& buffer) {
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        throw AppError(QStringLiteral("el documento PDF no se pudo leer"));
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves any existing file untouched.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("no se pudo guardar %1: %2").arg(path, file.errorString()));
}

} // namespace

// An empty opener is replaced by one that asks the desktop to open the folder. If that fails, it
// only logs a warning.
DesktopPrintShareService::DesktopPrintShareService(FolderOpener openFolder)
    : m_openFolder(std::move(openFolder)) {
    if (!m_openFolder)
        m_openFolder = [](const QString& folder) {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
                desktopPrintShareLogger().warning(QStringLiteral("No se pudo abrir la carpeta ") +
                                                  folder);
        };
}

// Full page and zero margins put the painter's origin at the paper's corner, which the ticket
// layout expects because it draws its own margins.
void DesktopPrintShareService::preparePrinter(QPrinter& printer, const QPdfDocument& document,
                                              const QString& jobName) {
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(exactPageSize(document.pagePointSize(0)));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// The raw bytes are needed alongside the loaded document because the ticket's layout is searched
// for directly in the PDF bytes.
void DesktopPrintShareService::printDocument(const QByteArray& pdfBytes, QPdfDocument& document,
                                             QPrinter& printer) {
    // Our tickets are painted again on the printer as text and lines: a
    // thermal printer takes that far faster than a picture of the page.
    if (const auto ticket = TicketDocument::fromPdf(pdfBytes)) {
        ticket->paint(printer);
        return;
    }
    // Any PDF without a layout is printed as pictures of its pages.
    renderPages(document, printer);
}

void DesktopPrintShareService::renderPages(QPdfDocument& document, QPrinter& printer) {
    QPainter painter;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        // The paper follows each page, whatever was chosen in the dialog.
        printer.setPageSize(exactPageSize(points));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // The first page starts the painter on the printer, and each later page needs newPage. The
        // size is set just before either, so the page that starts takes it.
        if (page == 0 ? !painter.begin(&printer) : !printer.newPage())
            throw AppError(QStringLiteral("la impresora no aceptó el documento"));

        const qreal dotsPerPoint = printer.resolution() / 72.0;
        // Example: a 226.77 × 600 pt page at 600 dpi comes to 1890 × 5000 pixels.
        const QSize pixels = (points * dotsPerPoint).toSize();
        // A page that rounds to no pixels is left blank, although it has already been started.
        if (pixels.isEmpty())
            continue;
        // Rows per band keep each band at no more than 4,194,304 pixels. At 1890 pixels wide that
        // is 2219 rows, and it is never less than one row, however wide the page.
        const int band = static_cast<int>(qMax<qint64>(1, maxBandPixels / pixels.width()));
        for (int top = 0; top < pixels.height(); top += band) {
            const int height = qMin(band, pixels.height() - top);
            QPdfDocumentRenderOptions options;
            // The whole page is scaled to full size and only the band's rectangle is rendered, so
            // each image is the matching slice of the page.
            options.setScaledSize(pixels);
            options.setScaledClipRect(QRect(0, top, pixels.width(), height));
            const QImage image = document.render(page, QSize(pixels.width(), height), options);
            if (image.isNull())
                throw AppError(QStringLiteral("no se pudo dibujar la página %1").arg(page + 1));
            // Each band is drawn at its own row offset in the printer's device units.
            painter.drawImage(QPoint(0, top), image);
        }
    }
    if (!painter.end())
        throw AppError(QStringLiteral("la impresora no aceptó el documento"));
}

// Throws before any dialog appears when the PDF cannot be read.
QCoro::Task<bool> DesktopPrintShareService::printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                     QString jobName) {
    QBuffer buffer(&pdfBytes);
    QPdfDocument document;
    loadDocument(document, buffer);
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, document, jobName);

    // Parented to the caller, so it is window-modal over it; if the caller
    // goes while the dialog is open, the dialog goes with it and nothing prints.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent.data());
    dialog->setObjectName(QStringLiteral("systemPrintDialog"));
    dialog->open();
    // Resumes once the dialog finishes. Any outcome other than Accepted, including none at all,
    // prints nothing.
    const std::optional<int> result = co_await DialogWaiter::finished(dialog.data());
    // Checked because the dialog may already have been deleted along with its parent.
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;
    // Printing runs only after the dialog, with the printer carrying whatever the user chose
    // there.
    printDocument(pdfBytes, document, printer);
    co_return true;
}

QCoro::Task<std::optional<QString>>
DesktopPrintShareService::chooseSavePath(QPointer<QWidget> parent, QString title, QString fileName,
                                         QString filter) {
    // A missing folder would send the dialog to the working directory.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath creates the documents folder when it is missing. When the location is empty or cannot
    // be created, the home folder is used instead.
    if (documents.isEmpty() || !QDir().mkpath(documents))
        documents = QDir::homePath();
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent.data(), title, QDir(documents).filePath(fileName), filter);
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // When the user types a name without an extension, the proposed name's suffix is added.
    dialog->setDefaultSuffix(QFileInfo(fileName).suffix());
    dialog->open();
    const std::optional<int> result = co_await DialogWaiter::finished(dialog.data());
    // The selection is read before deleteLater, and only if the dialog still exists.
    const QStringList chosen = dialog ? dialog->selectedFiles() : QStringList();
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> DesktopPrintShareService::sharePdf(QPointer<QWidget> parent,
                                                                       QByteArray pdfBytes,
                                                                       QString fileName) {
    auto ask = chooseSavePath(parent, QStringLiteral("Guardar reporte"), fileName,
                              QStringLiteral("PDF (*.pdf)"));
    // A declined dialog ends sharing with no file written.
    const std::optional<QString> path = co_await std::move(ask);
    if (!path)
        co_return std::nullopt;
    writeFile(*path, pdfBytes);
    desktopPrintShareLogger().info(QStringLiteral("Reporte guardado en ") + *path);
    // The opener runs only after a successful write, since writeFile throws on any failure.
    m_openFolder(QFileInfo(*path).absolutePath());
    co_return path;
}
