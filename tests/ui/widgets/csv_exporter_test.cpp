/*
 * Tests CsvExporter::run with a row source of 200000 rows. The source's callback stops on a
 * semaphore at a chosen row, so the test can look at the export midway. Because the test waits for
 * that stop on the GUI thread with waitUntil while the window keeps working, the rows must be
 * produced off the GUI thread. The export folder comes from FakePrintShareService, which points it
 * at a temporary directory. Outcomes are read from the modal ProgressCard, the MessageBar and the
 * written file.
 */
#include "core/platform/async.h"
#include "support/async_test.h"
#include "support/fake_print_share_service.h"
#include "support/temp_app_dirs.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/theme.h"
#include "ui/widgets/csv_exporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

constexpr std::size_t bigExport = 200000;

// The rows stop at the row given until the test lets them go on.
struct HeldRows {
    // The row index at which the callback stops.
    std::size_t heldAt = 0;
    // The callback releases reached when it stops, and then blocks on resume until the test
    // releases it.
    QSemaphore reached;
    QSemaphore resume;
};

QCoro::Task<CsvExporter::Rows> heldRows(std::shared_ptr<HeldRows> held) {
    // The header row, then the row count, then a callback that builds row i as its number and
    // "Máquina".
    co_return CsvExporter::Rows{{"N", "Nombre"}, bigExport, [held](std::size_t row) {
                                    if (row == held->heldAt) {
                                        held->reached.release();
                                        held->resume.acquire();
                                    }
                                    return QStringList{QString::number(row), "Máquina"};
                                }};
}

class CsvExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Exported files land in the test's temporary directory.
        service->saveFolder = dirs.root();
        auto* column = new QVBoxLayout(&screen);
        column->addWidget(new QPushButton(QStringLiteral("Exportar CSV"), &screen));
        screen.resize(800, 600);
        screen.show();
    }
    QString message() const {
        const auto* bar = screen.findChild<MessageBar*>();
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    ProgressCard* card() const {
        // While an export runs, its card is the active modal widget. This returns null when there
        // is no modal widget or it is of another type.
        return qobject_cast<ProgressCard*>(QApplication::activeModalWidget());
    }

    TempAppDirs dirs;
    std::shared_ptr<FakePrintShareService> service = FakePrintShareService::install();
    QWidget screen;
};

} // namespace

// Two hundred thousand rows go out off the event loop behind a card that
// tells how far the export is; the file appears whole.
TEST_F(CsvExporterTest, ALongExportTellsHowFarItIsAndEndsWithTheFile) {
    auto held = std::make_shared<HeldRows>();
    // Stopping at row 100000 of 200000 should show 50 % on the card.
    held->heldAt = bigExport / 2;
    // Never left waiting, whatever fails below.
    const auto letGo = qScopeGuard([held] { held->resume.release(); });
    Async::fireAndForget(
        CsvExporter::run(&screen, "grande.csv", [held] { return heldRows(held); }));
    // tryAcquire consumes the one permit, which proves the callback really reached the held row.
    ASSERT_TRUE(waitUntil([&] { return held->reached.tryAcquire(); }));
    // Halfway and the window still answers: the card says so.
    EXPECT_TRUE(waitUntil([&] { return card() && card()->text() == "Exportando CSV... 50 %"; }))
        << (card() ? card()->text().toStdString() : "no card");
    // An extra release later by the scope guard only adds an unused permit.
    held->resume.release();
    const QString path = QDir(dirs.root()).filePath("grande.csv");
    EXPECT_TRUE(waitUntil(
        [&] { return message() == "CSV guardado en " + QDir::toNativeSeparators(path); }));
    EXPECT_EQ(card(), nullptr);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::size_t lines = 0;
    while (!file.atEnd())
        lines += file.readLine().endsWith("\r\n");
    EXPECT_EQ(lines, bigExport + 1);
}

// "Cancelar" stops it between two rows: no file, and the screen says so.
TEST_F(CsvExporterTest, ACancelledExportLeavesNoFile) {
    auto held = std::make_shared<HeldRows>();
    // Stops early, at row 1000, so most rows are still to come when the cancel is pressed.
    held->heldAt = 1000;
    const auto letGo = qScopeGuard([held] { held->resume.release(); });
    Async::fireAndForget(
        CsvExporter::run(&screen, "grande.csv", [held] { return heldRows(held); }));
    ASSERT_TRUE(waitUntil([&] { return held->reached.tryAcquire(); }));
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
    auto* cancel = card()->findChild<QPushButton*>("progressCardCancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The card switches to "Cancelando..." at once, even though the row callback is still blocked.
    EXPECT_EQ(card()->text(), "Cancelando...");
    held->resume.release();
    EXPECT_TRUE(waitUntil([&] { return message() == "Exportación cancelada"; }));
    EXPECT_EQ(screen.findChild<MessageBar*>()->colour(), Theme::warning());
    // No file starting with "grande" remains, hidden ones included.
    EXPECT_EQ(QDir(dirs.root()).entryList({"grande*"}, QDir::Files | QDir::Hidden), QStringList());
}
