/*
 * Renders cash-close tickets to PDF with fixed shop names and a fixed print time. The text is read
 * back through the external pdftotext tool to check the figures, the time range, the hash prefix,
 * the reprint and empty-shift markers, and the page size. amount() is checked directly. sample()
 * builds close number 7 with three machine lines and takes its hash from
 * CashCloseService::contentHash, so the printed hash belongs to these figures.
 */
#include "core/platform/bundled_fonts.h"
#include "core/services/cash_close_service.h"
#include "core/services/cash_close_ticket.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime closePrintedAt(QDate(2025, 3, 6), QTime(9, 15, 0));

CashClose sample() {
    CashClose close;
    close.number = 7;
    close.closedAt = QDateTime(QDate(2025, 3, 5), QTime(22, 0, 5));
    CashCloseFigures& f = close.figures;
    f.from = QDateTime(QDate(2025, 3, 5), QTime(14, 0, 0));
    f.to = QDateTime(QDate(2025, 3, 5), QTime(22, 0, 0));
    f.inDoubtCount = 1;
    // Each line holds the machine, then sold, paid, pending and in-doubt cents. Machine 1 sells
    // 1500.25, pays 70.00 and has 30.00 in doubt; machine 2 sells 200.00 and owes 40.00; machine 3
    // only owes 15.00.
    f.lines = {{"1", 150025, 7000, 0, 3000}, {"2", 20000, 0, 4000, 0}, {"3", 0, 0, 1500, 0}};
    close.hash = CashCloseService::contentHash(close);
    return close;
}

// The ticket's text as a person's PDF tool reads it, blanks collapsed.
QString textOf(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cierre.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess process;
    process.start("pdftotext", {"-layout", path, "-"});
    // If pdftotext fails or takes longer than 15 s, a marker text comes back, so the contains
    // checks fail and show the error.
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(process.errorString());
    // simplified() collapses the layout's runs of spaces and line breaks into single spaces.
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

QByteArray closeRender(const CashClose& close, bool reprint) {
    BundledFonts::registerAll();
    return CashCloseTicket::generatePDF("Banca Central", "Sucursal Norte", close, reprint,
                                        closePrintedAt);
}

} // namespace

TEST(CashCloseTicket, HoldsTheFiguresTheRangeAndTheHash) {
    const CashClose close = sample();
    const QByteArray pdf = closeRender(close, false);
    const QString text = textOf(pdf);
    // Times print in 12-hour form, so 14:00 appears as 02:00:00 p. m. The totals are 1500.25 +
    // 200.00 = 1700.25 sold, 1700.25 − 70.00 = 1630.25 net, and 40.00 + 15.00 = 55.00 pending.
    for (const QString& expected :
         {QString("CIERRE DE CAJA N.º 7"), QString("Banca Central - Sucursal Norte"),
          QString("Desde: 05/03/2025 02:00:00 p. m."), QString("Hasta: 05/03/2025 10:00:00 p. m."),
          QString("MAQ. VENDIDO PAGADO NETO"), QString("1 Pot 1500.25 70.00 1430.25"),
          QString("2 Pot 200.00 0.00 200.00"), QString("Vendido = 1700.25"),
          QString("Pagado = 70.00"), QString("NETO EN CAJA RD: 1630.25"),
          QString("PREMIOS PENDIENTES RD: 55.00 2 Pot: 40.00 3 Pot: 15.00"),
          QString("CRÉDITOS EN DUDA RD: 30.00 1 Pot: 30.00"),
          QString("Hash: ") + close.hash.left(12), QString("Cajero:"), QString("Recibido Por:")})
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\n in: " << text.toStdString();
    // Machine 3 has nothing sold or paid, so it shows only among the pending prizes.
    EXPECT_FALSE(text.contains("3 Pot 0.00")) << "a machine that only owes is no table row";
    EXPECT_FALSE(text.contains("REIMPRESIÓN"));
    EXPECT_FALSE(text.contains("Sin movimientos"));

    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.pageCount(), 1);
    // 80 mm is 80 / 25.4 × 72 ≈ 226.77 points.
    EXPECT_NEAR(document.pagePointSize(0).width(), 226.7716, 0.001) << "80 mm roll";
}

TEST(CashCloseTicket, ReprintAndEmptyShiftSaySo) {
    CashClose close = sample();
    // With no start time, the ticket prints "primer registro" as its start.
    close.figures.from.reset();
    for (CashCloseLine& line : close.figures.lines)
        line.soldCents = line.paidCents = 0;
    const QString text = textOf(closeRender(close, true));
    EXPECT_TRUE(text.contains("CIERRE DE CAJA N.º 7 REIMPRESIÓN")) << text.toStdString();
    EXPECT_TRUE(text.contains("Desde: primer registro"));
    // A reprint also shows the fixed print time that closeRender passes.
    EXPECT_TRUE(text.contains("Impreso: 06/03/2025 09:15:00 a. m."));
    EXPECT_TRUE(text.contains("Sin movimientos"));
    EXPECT_TRUE(text.contains("NETO EN CAJA RD: 0.00"));
}

TEST(CashCloseTicket, AmountsKeepCentsAndSign) {
    EXPECT_EQ(CashCloseTicket::amount(0), "0.00");
    EXPECT_EQ(CashCloseTicket::amount(5), "0.05");
    EXPECT_EQ(CashCloseTicket::amount(123456), "1234.56");
    // Negative cents keep their sign in front of the whole amount: −2005 prints as −20.05.
    EXPECT_EQ(CashCloseTicket::amount(-2005), "-20.05");
}
