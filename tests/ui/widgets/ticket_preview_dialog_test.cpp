/*
 * Tests the ticket preview dialog against a fake print and share service. The fixture renders a
 * one-ticket report PDF, opens the dialog through showPreview and waits until it is visible. Each
 * test then presses buttons by objectName and checks the fake's recorded requests and the
 * MessageBar that appears. The QPointer guard lets TearDown delete the dialog only while it still
 * exists, because pressing close destroys it. ServiceRegistry::clear runs after every test, as the
 * standalone test at the end also does after installing its own fake.
 */
#include "core/platform/async.h"
#include "core/platform/service_registry.h"
#include "report/services/thermal_printer_service.h"
#include "support/async_test.h"
#include "support/fake_print_share_service.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Builds the report PDF every test uses: a single delivered credit ticket of 100 units on machine
// 3, created one hour after the start of the day, rendered by ThermalPrinterService over a one-day
// range.
QByteArray reportPdf() {
    const QDateTime day(QDate(2025, 3, 5), QTime(0, 0));
    Ticket credit;
    credit.machine.id = 3;
    credit.createdAt = day.addSecs(3600);
    credit.id = 1;
    credit.soldAmount = Money::fromUnits(100);
    credit.status = QStringLiteral("entregado");
    credit.isCredit = true;
    credit.category = Ticket::credito;
    return ThermalPrinterService::generateTicketPDF("Banca Uno", "Centro", day, day, 4, {credit});
}

class TicketPreviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = reportPdf();
        // The returned pointer is kept raw for use in the tests and also watched by guard, which
        // turns null once the dialog is deleted.
        dialog = TicketPreviewDialog::showPreview(nullptr, bytes, "Reporte_2025_3_5");
        guard = dialog;
        // An ASSERT in SetUp ends the test before its body runs if the dialog never becomes
        // visible.
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so tests that already closed the dialog need no
        // special case here.
        delete guard.data();
        ServiceRegistry::clear();
    }

    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(name), Qt::LeftButton);
    }
    // The message shown on the dialog, once one is there.
    MessageBar* message() {
        MessageBar* bar = nullptr;
        // The result of waitUntil is ignored, so a bar that never appears comes back as null;
        // callers check for that with ASSERT_TRUE.
        waitUntil([&] { return (bar = dialog->findChild<MessageBar*>()) != nullptr; });
        return bar;
    }

    // Member initializers run before SetUp, so the fake is installed before the dialog is created.
    std::shared_ptr<FakePrintShareService> fake = FakePrintShareService::install();
    QByteArray bytes;
    TicketPreviewDialog* dialog = nullptr;
    QPointer<TicketPreviewDialog> guard;
};

} // namespace

TEST_F(TicketPreviewDialogTest, ShowsEveryPageAtMost700WideInAFixedModalDialogWithoutToolbar) {
    EXPECT_EQ(dialog->size(), QSize(800, 600));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->accessibleName(), "Preview del Ticket");
    ASSERT_EQ(dialog->pageCount(), 1);
    ASSERT_EQ(dialog->pageViews().size(), 1);
    QWidget* page = dialog->pageViews().first();
    // The 80 mm roll, scaled to the widest the dialog allows.
    EXPECT_TRUE(waitUntil([&] { return page->width() == TicketPreviewDialog::maxPageWidth; }))
        << page->width();
    // In the page's own proportions.
    QByteArray bytes = reportPdf();
    // The expected proportions come from loading a fresh copy of the same PDF. For example, a page
    // three times taller than wide must show about 2100 px high at 700 px wide, within 2 px for
    // rounding.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSizeF points = document.pagePointSize(0);
    EXPECT_NEAR(page->height(), page->width() * points.height() / points.width(), 2);

    // The page is drawn: dark text on white.
    const QImage shot = page->grab().toImage();
    // Every second pixel in both directions is sampled, which is a quarter of the image. Samples
    // with a gray value below 100 count as dark, and more than 100 of them means text was drawn.
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100);

    // Close, print and share are the only controls.
    QStringList buttons;
    // Buttons hidden inside the dialog are skipped, and an icon-only button is named by its
    // tooltip. Sorting makes the comparison independent of child order.
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog))
            buttons << (button->text().isEmpty() ? button->toolTip() : button->text());
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Cerrar", "Compartir", "Imprimir"}));
}

TEST_F(TicketPreviewDialogTest, PrintAndShareHandOverTheExactBytesAndStayOpen) {
    click("previewPrint");
    MessageBar* printed = message();
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->text(), "Impresión iniciada");
    EXPECT_EQ(printed->colour(), Theme::success());
    ASSERT_EQ(fake->printed.size(), 1u);
    EXPECT_EQ(fake->printed[0].pdfBytes, bytes);
    EXPECT_EQ(fake->printed[0].name, "Reporte_2025_3_5");
    // The print request must carry the preview itself as its parent, not just any window.
    EXPECT_TRUE(fake->printed[0].parent.data() == dialog);

    click("previewShare");
    // The share message replaces the print one, so the wait matches the exact text rather than
    // just the presence of a bar. Native separators keep the expected path right on every
    // platform.
    ASSERT_TRUE(waitUntil([&] {
        auto* bar = dialog->findChild<MessageBar*>();
        return bar && bar->isVisible() &&
               bar->text() ==
                   "PDF guardado en " + QDir::toNativeSeparators("/reportes/Reporte_2025_3_5.pdf");
    }));
    EXPECT_EQ(dialog->findChild<MessageBar*>()->colour(), Theme::success());
    // Below the buttons, never over them: printing again is one press away.
    const MessageBar* bar = dialog->findChild<MessageBar*>();
    // Each button's rectangle is mapped into dialog coordinates and compared with the bar's
    // geometry, which is given in its parent's coordinates.
    for (const char* name : {"previewPrint", "previewShare", "previewClose"}) {
        const QWidget* button = dialog->findChild<QWidget*>(name);
        EXPECT_FALSE(
            QRect(button->mapTo(dialog, QPoint()), button->size()).intersects(bar->geometry()))
            << name;
    }
    ASSERT_EQ(fake->shared.size(), 1u);
    EXPECT_EQ(fake->shared[0].pdfBytes, bytes);
    // Sharing gets a name with ".pdf" appended, while printing received the bare name.
    EXPECT_EQ(fake->shared[0].name, "Reporte_2025_3_5.pdf");
    EXPECT_TRUE(dialog->isVisible());

    // Only the close button closes it.
    click("previewClose");
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

// Declined in the system's dialog: nothing was printed or saved, and no
// message says otherwise.
TEST_F(TicketPreviewDialogTest, ADeclinedPrintOrSaveSaysNothing) {
    // With declined set, the fake still records each request; only the outcome differs.
    fake->declined = true;
    click("previewPrint");
    ASSERT_TRUE(waitUntil([&] { return fake->printed.size() == 1; }));
    click("previewShare");
    ASSERT_TRUE(waitUntil([&] { return fake->shared.size() == 1; }));
    // A zero-delay wait lets any already queued completion run before the test checks that no bar
    // was created.
    awaitTask(Async::delay(std::chrono::milliseconds(0)));
    EXPECT_EQ(dialog->findChild<MessageBar*>(), nullptr);
}

TEST_F(TicketPreviewDialogTest, FailuresShowInRedAndTheButtonsWorkAgainAtOnce) {
    // Each case holds a pointer to the fake's failure field, so one loop can fail a button and
    // then clear only that button's failure.
    const struct {
        const char* button;
        std::optional<QString> FakePrintShareService::*failure;
        const char* text;
    } cases[] = {
        {"previewPrint", &FakePrintShareService::printFailure, "Error al imprimir: sin papel"},
        {"previewShare", &FakePrintShareService::shareFailure, "Error al compartir: disco lleno"},
    };
    fake->printFailure = "sin papel";
    fake->shareFailure = "disco lleno";
    for (const auto& c : cases) {
        click(c.button);
        ASSERT_TRUE(waitUntil([&] {
            auto* bar = dialog->findChild<MessageBar*>();
            return bar && bar->isVisible() && bar->text() == c.text;
        })) << c.text;
        EXPECT_EQ(dialog->findChild<MessageBar*>()->colour(), Theme::error());

        (*fake).*(c.failure) = std::nullopt;
        click(c.button);
        ASSERT_TRUE(waitUntil([&] {
            auto* bar = dialog->findChild<MessageBar*>();
            return bar && bar->isVisible() && bar->colour() != Theme::error();
        })) << c.text;
    }
    // Each button was pressed twice, once failing and once succeeding, and the fake records both
    // requests.
    EXPECT_EQ(fake->printed.size(), 2u);
    EXPECT_EQ(fake->shared.size(), 2u);
}

TEST_F(TicketPreviewDialogTest, ARequestEndingAfterTheDialogClosedShowsNothing) {
    // Close is pressed while the print request is still pending.
    click("previewPrint");
    click("previewClose");
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // The fake's request ends on a zero timer started before this one.
    awaitTask(Async::delay(std::chrono::milliseconds(0)));
    // The dialog is gone, so every widget in the application is scanned to make sure no MessageBar
    // was created anywhere.
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<MessageBar*>(widget));
    EXPECT_EQ(fake->printed.size(), 1u);
}

// Without the fixture, the dialog is built on the stack from plain text. It renders no pages and
// shows the unreadable notice. _sharePDF is called directly, and the fake must still receive the
// bytes exactly as given.
TEST(TicketPreviewDialog, BytesThatAreNoPdfShowANoticeAndAreStillSentUnchanged) {
    auto fake = FakePrintShareService::install();
    TicketPreviewDialog dialog("no es un PDF", "Reporte_2025_3_5");
    dialog.show();
    EXPECT_EQ(dialog.pageCount(), 0);
    EXPECT_TRUE(dialog.findChild<QWidget*>("previewUnreadable"));
    dialog._sharePDF();
    ASSERT_TRUE(waitUntil([&] { return fake->shared.size() == 1; }));
    EXPECT_EQ(fake->shared[0].pdfBytes, QByteArray("no es un PDF"));
    // There is no fixture TearDown here, so the registry is cleared by hand.
    ServiceRegistry::clear();
}
