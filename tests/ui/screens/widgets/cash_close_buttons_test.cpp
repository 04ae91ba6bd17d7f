/*
 * Drives the cash-close buttons through their dialogs: the confirmation, the result with the close
 * number, the ticket preview, the history list and its CSV export. The fixture records one
 * delivered credit of 100 for machine "3" so the figures are not zero, shows the widget, and after
 * each test destroys any dialog still open. Helpers wait for a visible modal dialog of a given
 * type, click a named button, and read a ticket's PDF text. Each test gets fresh directories from
 * TempAppDirs.
 */
#include "core/services/cash_close_service.h"
#include "core/services/credit_ledger.h"
#include "support/async_test.h"
#include "support/csv_reader.h"
#include "support/fake_print_share_service.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/widgets/cash_close_buttons.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/result_dialog.h"
#include "ui/widgets/cash_close_history_dialog.h"
#include "ui/widgets/cash_close_list_model.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CashCloseButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first test expects the confirmation to show "Vendido: $100.00" and "Neto en caja:
        // $100.00" from this one credit.
        const qint64 id = CreditLedger::send("3", Money::fromUnits(100), 100);
        CreditLedger::apply(id, CreditLedger::Event::AnswerDelivered);
        buttons = std::make_unique<CashCloseButtons>();
        buttons->show();
    }
    void TearDown() override {
        // Deferred deletes are flushed at once so a dialog left by one test is gone before the
        // next test looks for the active modal widget.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                widget->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Polls until the active modal widget is a visible dialog of this type; if waitUntil gives up,
    // it returns the last cast result, which is null when no such dialog became modal.
    template <typename Dialog> Dialog* waitForDialog() {
        Dialog* found = nullptr;
        waitUntil([&] {
            found = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return found != nullptr && found->isVisible();
        });
        return found;
    }
    static void press(QWidget* dialog, const char* button) {
        // Delivers pending posted events before the click, so the dialog has handled what it
        // queued when it was shown.
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    static QString pdfText(const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        // Only page 0 is read, and simplified() collapses line breaks so contains() does not
        // depend on the ticket's layout.
        return document.getAllText(0).text().simplified();
    }
    // Blocks on the service's asynchronous read of the stored closes.
    std::vector<CashClose> history() { return awaitTask(CashCloseService::readHistory()); }

    TempAppDirs dirs;
    std::unique_ptr<CashCloseButtons> buttons;
};

} // namespace

// Enter on the confirmation cancels; "Cerrar Caja" stores the close, shows
// its number, then its ticket.
TEST_F(CashCloseButtonsTest, ConfirmationDefaultsToCancelAndCloseShowsNumberAndTicket) {
    auto* closeButton = buttons->findChild<QPushButton*>("cashCloseButton");
    ASSERT_NE(closeButton, nullptr);
    EXPECT_EQ(closeButton->accessibleName(), "Cierre de Caja");
    closeButton->setFocus();
    QTest::keyClick(closeButton, Qt::Key_Space);
    auto* confirm = waitForDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    const QString question = confirm->findChild<QLabel*>("confirmDialogText")->text();
    EXPECT_TRUE(question.contains("Vendido: $100.00")) << question.toStdString();
    EXPECT_TRUE(question.contains("Neto en caja: $100.00"));
    EXPECT_EQ(confirm->findChild<QPushButton*>("confirmDialogNo")->text(), "Cancelar");
    EXPECT_EQ(confirm->findChild<QPushButton*>("confirmDialogYes")->text(), "Cerrar Caja");
    // Focus reaches the dialog only after it is activated, so the test waits before sending Return
    // to whatever widget holds it.
    ASSERT_TRUE(waitUntil([&] { return confirm->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Waiting until the widget is no longer busy means any close that Return might have started
    // has finished before the history is checked.
    ASSERT_TRUE(waitUntil([&] { return !buttons->isBusy(); }));
    EXPECT_TRUE(history().empty()) << "a hurried Enter closes nothing";

    // The second attempt uses the mouse and the explicit "Cerrar Caja" button.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    confirm = waitForDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    press(confirm, "confirmDialogYes");
    auto* result = waitForDialog<ResultDialog>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), "Cierre N.º 1");
    press(result, "resultDialogAccept");
    auto* preview = waitForDialog<TicketPreviewDialog>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->fileName(), "Cierre_1");
    EXPECT_TRUE(pdfText(preview->pdfBytes()).contains("CIERRE DE CAJA N.º 1"));
    ASSERT_EQ(history().size(), 1u);
}

TEST_F(CashCloseButtonsTest, HistoryListsClosesWithTheirStateAndReprints) {
    // Stores a close straight through the service with the current figures, without touching the
    // UI.
    awaitTask(CashCloseService::close(awaitTask(CashCloseService::readFigures())));
    QTest::mouseClick(buttons->findChild<QPushButton*>("cashCloseHistoryButton"), Qt::LeftButton);
    auto* dialog = waitForDialog<CashCloseHistoryDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    ASSERT_EQ(dialog->model()->rowCount(), 1);
    const auto cell = [&](int column) {
        return dialog->model()->index(0, column).data().toString();
    };
    EXPECT_EQ(cell(CashCloseListModel::Number), "1");
    EXPECT_EQ(cell(CashCloseListModel::Net), "$100.00");
    EXPECT_EQ(cell(CashCloseListModel::State), "Íntegro");
    // From the keyboard: the list has the focus, Enter reprints the row.
    // The dialog's window takes the focus when it is activated, a moment later.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->table(); }));
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    auto* preview = waitForDialog<TicketPreviewDialog>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(pdfText(preview->pdfBytes()).contains("CIERRE DE CAJA N.º 1 REIMPRESIÓN"));
}

// "Exportar CSV" in the history writes every close, oldest first, a row per
// machine line, for the owner's spreadsheet.
TEST_F(CashCloseButtonsTest, HistoryExportsEveryCloseAsCsv) {
    auto printService = FakePrintShareService::install();
    // The export is expected in the temporary root, which is where the path checked below is
    // built.
    printService->saveFolder = dirs.root();
    // After the credit of the fixture.
    const QDateTime first(QDate::currentDate().addDays(1), QTime(22, 0));
    const QString firstText = first.toString("yyyy-MM-dd HH:mm:ss");
    // The second close comes 3,600,000 ms plus 60,000 ms after the first, which is 3660 s, so at
    // 22:00 the second time is 23:01:00.
    const QString secondText = first.addSecs(3660).toString("yyyy-MM-dd HH:mm:ss");
    MockClock clock(first);
    awaitTask(CashCloseService::close(awaitTask(CashCloseService::readFigures())));
    clock.advanceMs(3'600'000);
    // 1050 cents is the "10.50" expected in the second CSV row.
    const qint64 id = CreditLedger::send("4", Money::fromCents(1050), 10.5);
    CreditLedger::apply(id, CreditLedger::Event::AnswerDelivered);
    clock.advanceMs(60'000);
    awaitTask(CashCloseService::close(awaitTask(CashCloseService::readFigures())));

    QTest::mouseClick(buttons->findChild<QPushButton*>("cashCloseHistoryButton"), Qt::LeftButton);
    auto* dialog = waitForDialog<CashCloseHistoryDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* exportCsv = dialog->findChild<QPushButton*>("cashCloseExport");
    // The button is clicked only once it becomes enabled.
    ASSERT_TRUE(waitUntil([&] { return exportCsv->isEnabled(); }));
    QTest::mouseClick(exportCsv, Qt::LeftButton);
    // The file name carries the ISO date of the first close; the mock clock, at 23:01, is still on
    // that same day.
    const QString path =
        QDir(dirs.root())
            .filePath(QStringLiteral("Cierres_%1.csv").arg(first.date().toString(Qt::ISODate)));
    ASSERT_TRUE(waitUntil([&] {
        const auto* bar = dialog->findChild<MessageBar*>();
        return bar && bar->text() == "CSV guardado en " + QDir::toNativeSeparators(path);
    }));

    // Python's csv module parses the file independently of the app's writer; without python3 the
    // test is skipped.
    const auto rows = readCsvWithPython(path);
    if (!rows)
        GTEST_SKIP() << "python3 is not installed";
    // A header row plus one row per close; the second field is empty for close 1 and holds the
    // first close's time for close 2.
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0).first(), "Cierre");
    EXPECT_EQ(rows->at(1), QStringList({"1", "", firstText, firstText, "3", "100.00", "0.00",
                                        "100.00", "0.00", "0.00", "Íntegro"}));
    // Only the first eight fields of the second close are compared.
    EXPECT_EQ(rows->at(2).mid(0, 8),
              QStringList({"2", firstText, secondText, secondText, "4", "10.50", "0.00", "10.50"}));
}
