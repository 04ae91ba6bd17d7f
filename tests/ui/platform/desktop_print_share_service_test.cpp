#include "core/platform/service_registry.h"
#include "core/services/thermal_printer_service.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"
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
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(226.77, 400), QPageSize::Point));
    QPainter painter(&writer);
    painter.fillRect(QRectF(20, 300, 180, 60), Qt::black);
    writer.setPageSize(QPageSize(QSizeF(226.77, 200), QPageSize::Point));
    writer.newPage();
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::black);
    painter.end();
    return bytes;
}

// The share of dark pixels in each of a grid of cells over the page.
std::vector<double> darkness(QPdfDocument& document, int page) {
    const QImage image = document.render(page, QSize(60, 60));
    std::vector<double> cells;
    for (int cy = 0; cy < 6; ++cy)
        for (int cx = 0; cx < 6; ++cx) {
            int dark = 0;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    const QRgb pixel = image.pixel(cx * 10 + x, cy * 10 + y);
                    dark += qAlpha(pixel) > 128 && qGray(pixel) < 128;
                }
            cells.push_back(dark / 100.0);
        }
    return cells;
}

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
        ServiceRegistry::registerInstance<PrintShareService>(service);
        bytes = reportPdf();
        preview = TicketPreviewDialog::showPreview(nullptr, bytes, "Reporte_2025_3_5");
    }
    void TearDown() override {
        delete preview.data();
        ServiceRegistry::clear();
    }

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
    std::shared_ptr<DesktopPrintShareService> service = std::make_shared<DesktopPrintShareService>(
        [this](const QString& folder) { openedFolders << folder; });
    QByteArray bytes;
    QPointer<TicketPreviewDialog> preview;
};

} // namespace

TEST_F(DesktopServiceTest, CancellingThePrintDialogStillReportsThePrintAsStarted) {
    preview->_printToPrinter();
    auto* dialog = waitForDialog<QPrintDialog>("systemPrintDialog");
    ASSERT_TRUE(dialog);
    // Offered on the document's own paper: the 80 mm roll.
    EXPECT_NEAR(dialog->printer()->pageLayout().fullRect(QPageLayout::Millimeter).width(), 80, 0.5);
    EXPECT_EQ(dialog->printer()->docName(), "Reporte_2025_3_5");
    dialog->reject();
    EXPECT_EQ(messageText(), "Impresión iniciada");
}

TEST_F(DesktopServiceTest, PrintingToAPdfFileWritesTheDocumentUnchanged) {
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
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(DesktopServiceTest, SharingSavesTheBytesUnderTheChosenNameAndOpensTheFolder) {
    // Not there yet in a fresh home: made, not left to the working directory.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(QDir(documents).exists());
    preview->_sharePDF();
    auto* dialog = waitForDialog<QFileDialog>("shareSaveDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Guardar reporte");
    EXPECT_EQ(dialog->selectedFiles().value(0), QDir(documents).filePath("Reporte_2025_3_5.pdf"));

    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(messageText(), "Compartiendo PDF...");
    QFile file(QDir(documents).filePath("Reporte_2025_3_5.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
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

    const QString path = QDir(dirs.root()).filePath("raster.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    DesktopPrintShareService::preparePrinter(printer, original, "raster");
    // Paper the user might pick in the dialog does not change the pages.
    printer.setPageSize(QPageSize(QPageSize::A4));
    DesktopPrintShareService::renderPages(original, printer);

    QPdfDocument printed;
    printed.load(path);
    ASSERT_EQ(printed.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const QSizeF expected = original.pagePointSize(page);
        EXPECT_NEAR(printed.pagePointSize(page).width(), expected.width(), 1) << page;
        EXPECT_NEAR(printed.pagePointSize(page).height(), expected.height(), 1) << page;
        const auto want = darkness(original, page);
        const auto got = darkness(printed, page);
        for (std::size_t cell = 0; cell < want.size(); ++cell)
            EXPECT_NEAR(got[cell], want[cell], 0.15) << "page " << page << " cell " << cell;
    }
}
