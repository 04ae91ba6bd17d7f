#pragma once

#include "ui/platform/print_share_service.h"

#include <functional>

class QPdfDocument;
class QPrinter;

// Printing through the system print dialog, sharing through a save dialog
// followed by the folder in the system file manager.
class DesktopPrintShareService : public PrintShareService {
public:
    using FolderOpener = std::function<void(const QString& folder)>;

    // Without an opener the folder is shown by the desktop's file manager.
    explicit DesktopPrintShareService(FolderOpener openFolder = {});

    QCoro::Task<bool> printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                               QString jobName) override;
    QCoro::Task<std::optional<QString>> sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                 QString fileName) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QPointer<QWidget> parent, QString title,
                                                       QString fileName, QString filter) override;

    // A printer whose paper is the document's first page, without margins.
    static void preparePrinter(QPrinter& printer, const QPdfDocument& document,
                               const QString& jobName);
    // Sends the document to the printer the user chose: a ticket of ours is
    // painted as text and lines on a page of the roll's width; any other
    // document has every page rendered at the printer's resolution on paper
    // of the page's own size.
    static void printDocument(const QByteArray& pdfBytes, QPdfDocument& document,
                              QPrinter& printer);
    static void renderPages(QPdfDocument& document, QPrinter& printer);

private:
    FolderOpener m_openFolder;
};
