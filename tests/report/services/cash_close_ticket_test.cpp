/*
 * Renders CashClose records into PDF tickets with CashCloseTicket::generatePDF and checks the
 * extracted text and the page geometry. sample builds a close with three machine lines and stores
 * its content hash, so the ticket's printed hash prefix can be matched. closeRender registers the
 * bundled fonts before every render and fixes the print time, so the "Impreso" line is known. The
 * tests cover the full layout, a reprint of a shift without movements, and the largest amounts
 * with a long machine name staying whole and on the page.
 */
#include "core/models/money.h"
#include "core/services/cash_close_service.h"
#include "report/platform/bundled_fonts.h"
#include "report/services/cash_close_ticket.h"

#include "support/pdf_text.h"

#include <QBuffer>
#include <QPdfDocument>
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
    // Fields after the board id are sold, paid, then amounts that show up as pending prizes and
    // credits in doubt. Net in the till: 150025 − 7000 + 20000 = 163025 cents, printed $1,630.25.
    // Pending prizes: 4000 + 1500 = $55.00.
    f.lines = {{"1", 150025, 7000, 0, 3000}, {"2", 20000, 0, 4000, 0}, {"3", 0, 0, 1500, 0}};
    // The hash is taken after the figures are set, so it covers the final content.
    close.hash = CashCloseService::contentHash(close);
    return close;
}

QByteArray closeRender(const CashClose& close, bool reprint,
                       const CashCloseTicket::MachineNames& names = {}) {
    BundledFonts::registerAll();
    return CashCloseTicket::generatePDF("Banca Central", "Sucursal Norte", close, reprint,
                                        closePrintedAt, names);
}

} // namespace

TEST(CashCloseTicket, HoldsTheFiguresTheRangeAndTheHash) {
    const CashClose close = sample();
    // A configured name beside the board id; a blank one names nothing.
    const QByteArray pdf = closeRender(close, false, {{"1", "Ruleta"}, {"2", " "}});
    const QString text = pdfText(pdf);
    for (const QString& expected :
         {QString("CIERRE DE CAJA N.º 7"), QString("Banca Central - Sucursal Norte"),
          QString("Desde: 05/03/2025 02:00:00 p. m."), QString("Hasta: 05/03/2025 10:00:00 p. m."),
          QString("MAQ. 1 Ruleta VENDIDO $1,500.25 PAGADO $70.00 NETO $1,430.25"),
          QString("MAQ. Máquina 2 VENDIDO $200.00 PAGADO $0.00 NETO $200.00"),
          QString("Vendido = $1,700.25"), QString("Pagado = $70.00"),
          QString("NETO EN CAJA RD: $1,630.25"),
          QString("PREMIOS PENDIENTES RD: $55.00 Máquina 2 $40.00 Máquina 3 $15.00"),
          QString("CRÉDITOS EN DUDA RD: $30.00 1 Ruleta $30.00"),
          QString("Hash: ") + close.hash.left(12), QString("Cajero:"), QString("Recibido Por:")})
        EXPECT_TRUE(text.contains(expected))
            << expected.toStdString() << "\n in: " << text.toStdString();
    // Board 3 has only a pending prize, so it has no MAQ line but still appears under PREMIOS
    // PENDIENTES.
    EXPECT_FALSE(text.contains("MAQ. Máquina 3")) << "a machine that only owes has no figures";
    EXPECT_FALSE(text.contains("Pot"));
    EXPECT_FALSE(text.contains("REIMPRESIÓN"));
    EXPECT_FALSE(text.contains("Sin movimientos"));

    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.pageCount(), 1);
    EXPECT_NEAR(document.pagePointSize(0).width(), 226.7716, 0.001) << "80 mm roll";
}

TEST(CashCloseTicket, ReprintAndEmptyShiftSaySo) {
    CashClose close = sample();
    // With no start time the range reads "Desde: primer registro".
    close.figures.from.reset();
    // Sold and paid are zeroed, but pending prizes and credits in doubt remain; the shift still
    // counts as without movements and the net is $0.00.
    for (CashCloseLine& line : close.figures.lines)
        line.soldCents = line.paidCents = 0;
    const QString text = pdfText(closeRender(close, true));
    EXPECT_TRUE(text.contains("CIERRE DE CAJA N.º 7 REIMPRESIÓN")) << text.toStdString();
    EXPECT_TRUE(text.contains("Desde: primer registro"));
    EXPECT_TRUE(text.contains("Impreso: 06/03/2025 09:15:00 a. m."));
    EXPECT_TRUE(text.contains("Sin movimientos"));
    EXPECT_TRUE(text.contains("NETO EN CAJA RD: $0.00"));
}

TEST(CashCloseTicket, NineDigitAmountsAndLongNamesNeverBreakAcrossLines) {
    CashClose close = sample();
    constexpr qint64 most = Money::maxCents;
    // Paid is one cent below the rest, so the machine's net and the till's net are both one cent,
    // printed as Money::fromCents(1).
    close.figures.lines = {{"7", most, most - 1, most, most}};
    const QString longName = "Ruleta Dorada del Gran Casino Internacional del Caribe";
    const QByteArray pdf = closeRender(close, false, {{"7", longName}});
    const QStringList lines = pdfTextLines(pdf);
    const QString joined = lines.join('\n');
    // Every figure is printed whole, on one line.
    for (const QString& figure : {Money::fromCents(most).text(), Money::fromCents(most - 1).text(),
                                  Money::fromCents(1).text()}) {
        SCOPED_TRACE(figure.toStdString());
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(figure);
        })) << joined.toStdString();
    }
    // A comma at either end of a line would mean a figure was split at a thousands separator.
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().endsWith(',') || line.trimmed().startsWith(','))
            << "a number cut at its grouping: " << line.toStdString();
    // Six copies: sold on the machine line and in Vendido, then the total and the machine entry
    // for both pending prizes and credits in doubt.
    EXPECT_EQ(joined.count("$999,999,999.99"), 6) << joined.toStdString();
    // The long name is cut short on its line, with the board id kept.
    EXPECT_TRUE(joined.contains("MAQ. 7 Ruleta Dorada")) << joined.toStdString();
    // U+2026 is the ellipsis that marks the cut name.
    EXPECT_TRUE(joined.contains(QChar(0x2026))) << joined.toStdString();
    EXPECT_FALSE(joined.contains("Caribe")) << joined.toStdString();

    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The bounding box of all page text must lie inside the page width.
    const QRectF text = document.getAllText(0).boundingRectangle();
    EXPECT_GE(text.left(), 0);
    EXPECT_LE(text.right(), document.pagePointSize(0).width()) << "nothing off the roll";
}
