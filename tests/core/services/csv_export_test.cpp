/*
 * Checks CSV output end to end. CsvWriter quotes a field only when needed, and its text() escaping
 * keeps leading formula characters as text. CsvTables turns tickets and cash closes into rows with
 * plain two-decimal amounts, ISO times and Spanish labels. CsvExportJob writes the leading mark,
 * header and rows asynchronously, leaves an existing file untouched when cancelled, and throws
 * AppError when the folder is missing.
 */
#include "core/models/credit.h"
#include "core/platform/app_error.h"
#include "core/platform/csv_writer.h"
#include "core/services/csv_export_job.h"
#include "core/services/csv_tables.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares as no bytes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a credit ticket with a fixed time and id, so only the machine name, amount and status
// vary between rows.
Ticket credit(const QString& machine, qint64 cents, const QString& status) {
    Ticket ticket;
    ticket.machine = Machine{7, machine, {}};
    ticket.createdAt = QDateTime(QDate(2025, 3, 5), QTime(0, 5, 9));
    ticket.id = 12;
    ticket.soldAmount = Money::fromCents(cents);
    ticket.status = status;
    ticket.isCredit = true;
    ticket.category = Ticket::credito;
    return ticket;
}

} // namespace

// Quoting is needed for a comma, a quote (which is doubled), a line feed, a carriage return and a
// leading space; a plain amount stays unquoted.
TEST(CsvWriter, QuotesOnlyWhatASpreadsheetWouldSplitOrTrim) {
    const struct {
        QString value;
        QString field;
    } cases[] = {
        {"Ruleta", "Ruleta"},
        {"", ""},
        {"Ruleta, la grande", "\"Ruleta, la grande\""},
        {"La \"Suerte\"", "\"La \"\"Suerte\"\"\""},
        {"dos\nlíneas", "\"dos\nlíneas\""},
        {"fin\r", "\"fin\r\""},
        {" Ruleta", "\" Ruleta\""},
        {"1234.50", "1234.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvWriter::field(c.value), c.field) << c.value.toStdString();
    // line() joins fields with commas, ends with CRLF and returns UTF-8 bytes.
    EXPECT_EQ(CsvWriter::line({"a", "b,c", "Máquina"}),
              QStringLiteral("a,\"b,c\",Máquina\r\n").toUtf8());
    // Formulas stay text; amounts are not texts.
    EXPECT_EQ(CsvWriter::text("=HYPERLINK(\"x\")"), "'=HYPERLINK(\"x\")");
    EXPECT_EQ(CsvWriter::text("-Ruleta"), "'-Ruleta");
    EXPECT_EQ(CsvWriter::text("@7"), "'@7");
    EXPECT_EQ(CsvWriter::text("Ruleta"), "Ruleta");
}

TEST(CsvTables, TicketsReadAsTheListWithPlainAmountsAndIsoTimes) {
    EXPECT_EQ(CsvTables::ticketHeader(), QStringList({"Máquina", "Fecha/Hora", "Ticket ID",
                                                      "Vendido", "Premio", "Categoría", "Status"}));
    // 123456 cents print as 1234.56, an unset prize prints as 0.00, and the delivered status shows
    // as success.
    EXPECT_EQ(CsvTables::ticketRow(credit("Ruleta", 123456, Credit::entregado)),
              QStringList(
                  {"Ruleta", "2025-03-05 00:05:09", "12", "1234.56", "0.00", "Crédito", "Éxito"}));
    EXPECT_EQ(CsvTables::ticketRow(credit("=1+1", 5, Credit::sinConfirmar))[0], "'=1+1");
    EXPECT_EQ(CsvTables::ticketRow(credit("Ruleta", 5, Credit::sinConfirmar))[6], "Sin confirmar");
    EXPECT_EQ(CsvTables::ticketRow(credit("Ruleta", 5, Credit::fallido))[6], "Error");

    Ticket prize;
    prize.machine = Machine{3, "Dados", {}};
    // A creation time that could not be read is written as its raw text.
    prize.unreadableCreatedAt = QStringLiteral("ayer");
    prize.id = 4;
    // 99,999,999,999 cents print as 999999999.99 without grouping or exponent.
    prize.prizeAmount = Money::fromCents(99'999'999'999);
    prize.category = Ticket::premio;
    prize.isPaid = false;
    EXPECT_EQ(CsvTables::ticketRow(prize),
              QStringList({"Dados", "ayer", "4", "0.00", "999999999.99", "Premio", "Pendiente"}));
    prize.isPaid = true;
    EXPECT_EQ(CsvTables::ticketRow(prize)[6], "Pagado");
}

TEST(CsvTables, ClosesGiveOneRowPerMachineLineAndOneForAnEmptyClose) {
    CashClose first;
    first.number = 1;
    first.closedAt = QDateTime(QDate(2025, 3, 5), QTime(22, 0));
    first.figures.to = first.closedAt;
    // Each line's first two amounts give their difference in the next column, e.g. 50000 and 70000
    // cents give -200.00.
    first.figures.lines = {{"7", 50000, 70000, 1000, 0}, {"8", 1000, 0, 0, 2500}};
    CashClose empty;
    empty.number = 2;
    empty.closedAt = QDateTime(QDate(2025, 3, 6), QTime(8, 0));
    empty.figures.from = first.closedAt;
    empty.figures.to = empty.closedAt;
    // A close with no lines still gives one row, with a blank machine and zero amounts; a close
    // that is not intact shows as altered.
    empty.intact = false;

    const std::vector<QStringList> rows = CsvTables::closeRows({first, empty});
    ASSERT_EQ(rows.size(), 3u);
    // The first close has no start time, so that column is blank.
    EXPECT_EQ(rows[0], QStringList({"1", "", "2025-03-05 22:00:00", "2025-03-05 22:00:00", "7",
                                    "500.00", "700.00", "-200.00", "10.00", "0.00", "Íntegro"}));
    EXPECT_EQ(rows[1][4], "8");
    EXPECT_EQ(rows[1][9], "25.00");
    EXPECT_EQ(rows[2],
              QStringList({"2", "2025-03-05 22:00:00", "2025-03-06 08:00:00", "2025-03-06 08:00:00",
                           "", "0.00", "0.00", "0.00", "0.00", "0.00", "Alterado"}));
    EXPECT_EQ(CsvTables::closeHeader().size(), rows[0].size());
}

TEST(CsvExportJob, WritesTheMarkTheHeaderAndEveryRowOrNothingWhenCancelled) {
    TempAppDirs dirs;
    const QString path = QDir(dirs.root()).filePath("tabla.csv");
    auto rowAt = [](std::size_t row) {
        return QStringList{QString::number(row), QStringLiteral("Máquina, %1").arg(row)};
    };
    auto progress = std::make_shared<CsvExportJob::Progress>();
    // Three rows requested; progress counts the rows written.
    ASSERT_TRUE(awaitTask(CsvExportJob::write(path, {"N", "Nombre"}, 3, rowAt, progress)));
    EXPECT_EQ(fileBytes(path),
              QByteArray("\xEF\xBB\xBFN,Nombre\r\n0,\"M\xC3\xA1quina, 0\"\r\n"
                         "1,\"M\xC3\xA1quina, 1\"\r\n2,\"M\xC3\xA1quina, 2\"\r\n"));
    EXPECT_EQ(progress->written, 3u);
    const QByteArray written = fileBytes(path);

    // Cancelled on its way: the file it replaces stays as it was, no part of
    // the new one anywhere.
    auto cancelled = std::make_shared<CsvExportJob::Progress>();
    // Sets the cancel flag from inside the row callback once row 2500 is built, so the job sees it
    // partway through its 200000 rows.
    auto slowRow = [cancelled](std::size_t row) {
        if (row == 2500)
            cancelled->cancelled = true;
        return QStringList{QString::number(row)};
    };
    EXPECT_FALSE(awaitTask(CsvExportJob::write(path, {"N"}, 200000, slowRow, cancelled)));
    EXPECT_LT(cancelled->written, 200000u);
    EXPECT_EQ(fileBytes(path), written);
    // One match for the pattern, with hidden files included, means no partial or side file was
    // left beside the original.
    EXPECT_EQ(QDir(dirs.root()).entryList({"tabla.csv*"}, QDir::Files | QDir::Hidden).size(), 1);

    // A folder that is not there: a failure with its reason, no file.
    const QString nowhere = QDir(dirs.root()).filePath("no-existe/tabla.csv");
    // The missing folder makes the job throw rather than return false.
    EXPECT_THROW(awaitTask(CsvExportJob::write(nowhere, {"N"}, 1, rowAt,
                                               std::make_shared<CsvExportJob::Progress>())),
                 AppError);
    EXPECT_FALSE(QFile::exists(nowhere));
}
