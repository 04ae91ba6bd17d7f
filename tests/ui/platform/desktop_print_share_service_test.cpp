/*
 * Tests the desktop print-and-share service against real Qt dialogs, printers and PDF files. The
 * fixture registers a DesktopPrintShareService in the service registry and opens a ticket preview
 * on a generated report. The tests then find each system dialog by its object name, drive it, and
 * check the message bar, the written file or the folders passed to the folder callback. The
 * standalone tests call the service's static preparePrinter and printDocument through a PDF
 * printer, then compare text, page sizes and a coarse darkness grid between the source and printed
 * PDFs. Each test builds a TempAppDirs and writes its output under that root.
 */
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "report/services/thermal_printer_service.h"
#include "support/async_test.h"
#include "support/pdf_text.h"
#include "support/temp_app_dirs.h"
#include "support/test_files.h"
#include "ui/platform/desktop_print_share_service.h"
#include "ui/theme/message_bar.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A report with no sales for a single day, used by the fixture and by the dialog-lifetime test.
QByteArray reportPdf() {
    const QDateTime day(QDate(2025, 3, 5), QTime(0, 0));
    return ThermalPrinterService::generateTicketPDF("Banca Uno", "Centro", day, day, 2, {});
}

// Two pages of different sizes with a bar across each, so a page drawn in
// the wrong place or at the wrong scale shows.
QByteArray twoPagePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so the rectangles below are in points; 226.77 points
    // is 80 / 25.4 * 72, the 80 mm roll width.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(226.77, 400), QPageSize::Point));
    QPainter painter(&writer);
    painter.fillRect(QRectF(20, 300, 180, 60), Qt::black);
    // The size is changed before newPage so that it applies to the second page; the same painter
    // keeps drawing across both pages.
    writer.setPageSize(QPageSize(QSizeF(226.77, 200), QPageSize::Point));
    writer.newPage();
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::black);
    painter.end();
    return bytes;
}

// The share of dark pixels in each of a grid of cells over the page.
std::vector<double> darkness(QPdfDocument& document, int page) {
    // Both documents are rendered to the same 60 by 60 image whatever their page shape, so the
    // grids line up cell for cell; each cell is 10 by 10 pixels, which is why the count is divided
    // by 100.
    const QImage image = document.render(page, QSize(60, 60));
    std::vector<double> cells;
    for (int cy = 0; cy < 6; ++cy)
        for (int cx = 0; cx < 6; ++cx) {
            int dark = 0;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    const QRgb pixel = image.pixel(cx * 10 + x, cy * 10 + y);
                    // Without the alpha test, a transparent pixel with zero colour would have gray
                    // 0 and count as dark.
                    dark += qAlpha(pixel) > 128 && qGray(pixel) < 128;
                }
            cells.push_back(dark / 100.0);
        }
    return cells;
}

// Through a PDF printer, the stand-in for the system's print queue, after A4
// was picked in the dialog: the paper must still follow the document.
void printToPdfFile(const QByteArray& pdf, QPdfDocument& document, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    DesktopPrintShareService::preparePrinter(printer, document, "Reporte");
    // A4 is set after preparePrinter, as a user picking it in the dialog would, so the tests can
    // check that printDocument still follows the document's pages.
    printer.setPageSize(QPageSize(QPageSize::A4));
    DesktopPrintShareService::printDocument(pdf, document, printer);
}

// Polls the top-level widgets until one is visible under the given object name and casts to D. It
// returns null if waitUntil gives up. If several widgets match, the last one scanned wins.
template <typename D> D* waitForDialog(const char* name) {
    D* dialog = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                dialog = qobject_cast<D*>(widget);
        return dialog != nullptr;
    });
    return dialog;
}

class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is filled before the preview is shown.
        ServiceRegistry::registerInstance<PrintShareService>(service);
        bytes = reportPdf();
        preview = TicketPreviewDialog::showPreview(nullptr, bytes, "Reporte_2025_3_5");
    }
    void TearDown() override {
        // preview is a QPointer, so data() is null if the dialog has already been destroyed, and
        // deleting null does nothing.
        delete preview.data();
        ServiceRegistry::clear();
    }

    // Waits until the preview has a MessageBar child with non-empty text and returns that text, or
    // an empty string if the wait runs out.
    QString messageText() {
        QString text;
        waitUntil([&] {
            auto* bar = preview->findChild<MessageBar*>();
            return bar && !(text = bar->text()).isEmpty();
        });
        return text;
    }

    TempAppDirs dirs;
    QStringList openedFolders;
    // The folder opener only records the folders it is given, so the share test can check which
    // folder was asked for.
    std::shared_ptr<DesktopPrintShareService> service = std::make_shared<DesktopPrintShareService>(
        [this](const QString& folder) { openedFolders << folder; });
    QByteArray bytes;
    QPointer<TicketPreviewDialog> preview;
};

} // namespace

TEST_F(DesktopServiceTest, CancellingThePrintDialogPrintsNothingAndSaysNothing) {
    preview->_printToPrinter();
    auto* dialog = waitForDialog<QPrintDialog>("systemPrintDialog");
    ASSERT_TRUE(dialog);
    // Offered on the document's own paper: the 80 mm roll.
    EXPECT_NEAR(dialog->printer()->pageLayout().fullRect(QPageLayout::Millimeter).width(), 80, 0.5);
    EXPECT_EQ(dialog->printer()->docName(), "Reporte_2025_3_5");
    dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // A zero-length delay lets already queued events run, so a message posted late would exist
    // before the check below.
    awaitTask(Async::delay(std::chrono::milliseconds(0)));
    EXPECT_EQ(preview->findChild<MessageBar*>(), nullptr);
}

TEST_F(DesktopServiceTest, PrintingToAPdfFilePaintsTheTicketAgain) {
    preview->_printToPrinter();
    auto* dialog = waitForDialog<QPrintDialog>("systemPrintDialog");
    ASSERT_TRUE(dialog);
    const QString path = QDir(dirs.root()).filePath("impreso.pdf");
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    EXPECT_EQ(messageText(), "Impresión iniciada");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    // Different bytes with the same text show that the ticket was painted again on the printer
    // rather than copied through.
    EXPECT_NE(printed, bytes);
    EXPECT_EQ(pdfText(printed), pdfText(bytes)) << "the same ticket, painted on the printer";
}

// A screen that closes while its system dialog is open: the dialog goes with
// it and the waiting task ends, freeing the printer, document and bytes.
TEST(DesktopPrintShareService, ADialogWhoseScreenGoesEndsItsTaskWithNothingDone) {
    TempAppDirs dirs;
    DesktopPrintShareService service([](const QString&) { ADD_FAILURE() << "no folder opened"; });
    {
        auto* screen = new QWidget;
        // The service task is kept in scope so that it can be awaited after its parent widget is
        // deleted.
        auto printing = service.printPdf(screen, reportPdf(), "Reporte");
        ASSERT_TRUE(waitForDialog<QPrintDialog>("systemPrintDialog"));
        delete screen;
        // A false result within the 5000 ms limit means the print ended without printing anything.
        EXPECT_FALSE(awaitTask(std::move(printing), 5000));
    }
    {
        auto* screen = new QWidget;
        auto sharing = service.sharePdf(screen, reportPdf(), "Reporte.pdf");
        ASSERT_TRUE(waitForDialog<QFileDialog>("saveFileDialog"));
        delete screen;
        // No path comes back because nothing was saved.
        EXPECT_EQ(awaitTask(std::move(sharing), 5000), std::nullopt);
    }
}

TEST(DesktopPrintShareService, APrinterReceivesTheTicketAsTextAndLinesOnTheRoll) {
    TempAppDirs dirs;
    Ticket sale;
    sale.machine = Machine{7, "Ruleta", {}};
    // 99,999,999,999 cents formats as $999,999,999.99, the figure checked in both text lines
    // below.
    sale.soldAmount = Money::fromCents(99'999'999'999);
    sale.status = "entregado";
    sale.isCredit = true;
    sale.category = Ticket::credito;
    const QDateTime day(QDate(2025, 3, 5), QTime(0, 0));
    const QByteArray pdf =
        ThermalPrinterService::generateTicketPDF("Banca Uno", "Centro", day, day, 2, {sale});
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);

    const QString path = QDir(dirs.root()).filePath("cola.pdf");
    printToPdfFile(pdf, document, path);

    const QByteArray printed = fileBytes(path).value_or(QByteArray());
    EXPECT_GT(printed.size(), 0);
    // A rasterised page would be far larger than 50 KiB and would carry an image object.
    EXPECT_LT(printed.size(), 50 * 1024) << "text and lines, not a picture of the page";
    EXPECT_FALSE(printed.contains("/Subtype /Image"));
    const QString text = pdfText(printed);
    EXPECT_TRUE(text.contains("MAQ. 7 Ruleta VENDIDO $999,999,999.99")) << text.toStdString();
    EXPECT_TRUE(text.contains("TOTAL NETO RD: $999,999,999.99")) << text.toStdString();
    QPdfDocument paper;
    paper.load(path);
    ASSERT_EQ(paper.pageCount(), 1);
    // 226.77 points is the 80 mm roll, even though A4 was set on the printer.
    EXPECT_NEAR(paper.pagePointSize(0).width(), 226.77, 1) << "80 mm, whatever paper was picked";
    EXPECT_NEAR(paper.pagePointSize(0).height(), document.pagePointSize(0).height(), 1);
}

TEST_F(DesktopServiceTest, SharingSavesTheBytesUnderTheChosenNameAndOpensTheFolder) {
    // Not there yet in a fresh home: made, not left to the working directory.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The Documents folder does not exist yet, so saving there means the service has to create it.
    ASSERT_FALSE(QDir(documents).exists());
    preview->_sharePDF();
    auto* dialog = waitForDialog<QFileDialog>("saveFileDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Guardar reporte");
    // The default selection is the Documents folder plus the preview's name with ".pdf" added.
    EXPECT_EQ(dialog->selectedFiles().value(0), QDir(documents).filePath("Reporte_2025_3_5.pdf"));

    // accept is called through the meta-object as a slot, queued like a user action.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(messageText(), "PDF guardado en " + QDir::toNativeSeparators(QDir(documents).filePath(
                                                      "Reporte_2025_3_5.pdf")));
    QFile file(QDir(documents).filePath("Reporte_2025_3_5.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Unlike printing, sharing writes the report bytes unchanged.
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(openedFolders, QStringList{QDir(documents).absolutePath()});
}

TEST(DesktopPrintShareService, RenderedPagesKeepTheirOwnSizeAndContent) {
    TempAppDirs dirs;
    QByteArray source = twoPagePdf();
    QBuffer sourceBuffer(&source);
    sourceBuffer.open(QIODevice::ReadOnly);
    QPdfDocument original;
    original.load(&sourceBuffer);
    ASSERT_EQ(original.pageCount(), 2);

    // A PDF that carries no ticket layout is printed as pictures of its pages.
    const QString path = QDir(dirs.root()).filePath("raster.pdf");
    // This PDF goes through the same path as a ticket but carries no ticket layout.
    printToPdfFile(source, original, path);

    QPdfDocument printed;
    printed.load(path);
    ASSERT_EQ(printed.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const QSizeF expected = original.pagePointSize(page);
        EXPECT_NEAR(printed.pagePointSize(page).width(), expected.width(), 1) << page;
        EXPECT_NEAR(printed.pagePointSize(page).height(), expected.height(), 1) << page;
        const auto want = darkness(original, page);
        const auto got = darkness(printed, page);
        // Each cell's dark share may differ by up to 0.15, that is 15 of its 100 pixels, which
        // allows for resampling while still catching misplaced or rescaled bars.
        for (std::size_t cell = 0; cell < want.size(); ++cell)
            EXPECT_NEAR(got[cell], want[cell], 0.15) << "page " << page << " cell " << cell;
    }
}
