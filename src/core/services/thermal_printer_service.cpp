/*
 * Renders the sales report as a one-page PDF for a thermal roll, held in memory. The ticket list
 * is first folded into per-machine sold and paid sums plus report-wide totals. Those sums, with
 * the header lines, become a column of Line, Gap, Table and Rule elements. Each element is
 * measured against the QPdfWriter so the page can be sized to the content, then painted top to
 * bottom at the same offsets. A Table must be measured before it is painted, because measuring
 * computes the widths and heights it draws with. Errors are thrown as AppError, printed to the
 * console and rethrown.
 */
#include "core/services/thermal_printer_service.h"

#include "core/models/credit.h"
#include "core/platform/app_error.h"
#include "core/platform/bundled_fonts.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <array>
#include <cmath>

namespace {

// Layout in points, as the ticket is specified.
constexpr double pageMarginX = 5;
// Applied above and below the column, so with innerMargin the page height gets 2 × (8 + 6) = 28 pt
// on top of the content.
constexpr double pageMarginY = 8;
constexpr double innerMargin = 6;
constexpr double cellPadding = 4;
constexpr double lineWidth = 1;
// 226.77 − 2 × (5 + 6) = 204.77 pt: the width every line, table and rule spans.
constexpr double contentWidth =
    ThermalPrinterService::pageWidthPt - 2 * (pageMarginX + innerMargin);
// Device units per point: fine enough that glyph advances are not rounded.
constexpr int resolutionDpi = 1200;
// 1200 / 72 ≈ 16.67 device units per point; px() multiplies by it, and every measurement divides
// by it to get back to points.
constexpr double unitsPerPt = resolutionDpi / 72.0;

// Qt date format: dddd and MMMM give the full day and month names in the locale used, and 'De' is
// quoted literal text.
const QString datePattern = QStringLiteral("dddd dd 'De' MMMM yyyy");
const QString timePattern = QStringLiteral("hh:mm:ss ap");

// One table row: the machine id and the money counted for it.
struct MachineSums {
    qint64 key = 0;
    double sold = 0;
    double paid = 0;
};

// Sums over every ticket; pendingPrizes and inDoubt have no per-machine column.
struct Totals {
    double sold = 0;
    double paid = 0;
    double pendingPrizes = 0;
    double inDoubt = 0;
};

// Per machine in the order first met in the list (newest first). Only money
// that moved counts: delivered credits as sold, paid prizes as paid; unpaid
// prizes and credits in doubt are totalled apart.
std::vector<MachineSums> machineSums(const std::vector<Ticket>& tickets, Totals& totals) {
    std::vector<MachineSums> sums;
    // Maps a machine id to its index in sums, so rows keep first-met order while lookups stay
    // hashed.
    QHash<qint64, size_t> indexOf;
    for (const Ticket& ticket : tickets) {
        const qint64 key = ticket.machine.id;
        auto found = indexOf.constFind(key);
        if (found == indexOf.cend()) {
            found = indexOf.insert(key, sums.size());
            sums.push_back({key, 0, 0});
        }
        MachineSums& entry = sums[*found];
        // Tickets are sorted into four cases. A delivered credit adds to sold, and an unconfirmed
        // credit adds only to inDoubt. A paid prize adds to paid, and an unpaid prize, or one
        // whose isPaid is empty, adds only to pendingPrizes. Credits in any other status count
        // nowhere. Example: a delivered 500 credit and a paid 200 prize on machine 7 give the row
        // {7, 500, 200}.
        const bool credit = ticket.category == Ticket::credito;
        const auto sold = static_cast<double>(ticket.soldAmount);
        const auto prize = static_cast<double>(ticket.prizeAmount);
        if (credit && ticket.status == Credit::entregado) {
            entry.sold += sold;
            totals.sold += sold;
        } else if (credit && ticket.status == Credit::sinConfirmar) {
            totals.inDoubt += sold;
        } else if (!credit && ticket.isPaid.value_or(false)) {
            entry.paid += prize;
            totals.paid += prize;
        } else if (!credit) {
            totals.pendingPrizes += prize;
        }
    }
    return sums;
}

// Rounds half away from zero: 2.5 gives "3" and −2.5 gives "-3".
QString whole(double value) {
    return QString::number(std::llround(value));
}

QFont reportFont(double pointSize, bool bold) {
    QFont font(BundledFonts::reportFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The bundled face only: no other font may stand in for a missing glyph.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Glyphs are not snapped to a pixel grid, so widths measured on the writer match the painted
    // ones.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One element of the single column, measured before the page size is known
// and painted afterwards.
class Element {
public:
    virtual ~Element() = default;
    virtual double height(QPaintDevice* device) const = 0;
    virtual void paint(QPainter& painter, double top) const = 0;
};

double px(double pt) {
    return pt * unitsPerPt;
}

class Line final : public Element {
public:
    Line(QString text, double pointSize, bool bold)
        : m_text(std::move(text))
        , m_font(reportFont(pointSize, bold)) {}

    // Wraps the text in the content-wide box and converts the wrapped height from device units
    // back to points.
    double height(QPaintDevice* device) const override {
        return QFontMetricsF(m_font, device).boundingRect(area(0), flags, m_text).height() /
               unitsPerPt;
    }
    void paint(QPainter& painter, double top) const override {
        painter.setFont(m_font);
        painter.drawText(area(top), flags, m_text);
    }

private:
    // Word wrap keeps long bank or branch names inside the content width.
    static constexpr int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    static QRectF area(double top) {
        // The 10000 pt height is only an unbounded box, so measuring and painting never clip the
        // wrapped text.
        return QRectF(px(pageMarginX + innerMargin), px(top), px(contentWidth), px(10000));
    }
    QString m_text;
    QFont m_font;
};

class Gap final : public Element {
public:
    explicit Gap(double size)
        : m_size(size) {}
    double height(QPaintDevice*) const override { return m_size; }
    // Draws nothing; it only pushes the following element down by m_size points.
    void paint(QPainter&, double) const override {}

private:
    double m_size;
};

// The line the receiver signs on.
class Rule final : public Element {
public:
    // The rule is exactly one line width (1 pt) tall.
    double height(QPaintDevice*) const override { return lineWidth; }
    void paint(QPainter& painter, double top) const override {
        painter.fillRect(
            QRectF(px(pageMarginX + innerMargin), px(top), px(contentWidth), px(lineWidth)),
            Qt::black);
    }
};

// Bordered table: four columns sized by their content, then widened in
// proportion to fill the width.
class Table final : public Element {
public:
    using Row = std::array<QString, 4>;

    Table(Row header, std::vector<Row> rows)
        : m_header(std::move(header))
        , m_rows(std::move(rows))
        , m_headerFont(reportFont(9, true))
        , m_bodyFont(reportFont(9, false)) {}

    // This is the only place layOut runs, filling the cached widths and row heights that paint()
    // reads.
    double height(QPaintDevice* device) const override {
        layOut(device);
        double total = 0;
        for (const double rowHeight : m_rowHeights)
            total += rowHeight;
        return total;
    }

    void paint(QPainter& painter, double top) const override {
        const double left = pageMarginX + innerMargin;
        double y = top;
        // Row 0 is the header, and rows 1..n map to m_rows[0..n−1], matching m_rowHeights.
        for (size_t r = 0; r <= m_rows.size(); ++r) {
            const Row& row = r == 0 ? m_header : m_rows[r - 1];
            painter.setFont(r == 0 ? m_headerFont : m_bodyFont);
            double x = left;
            for (size_t c = 0; c < row.size(); ++c) {
                // The text box is inset by cellPadding on every side, so text never touches the
                // grid lines.
                const QRectF cell(px(x + cellPadding), px(y + cellPadding),
                                  px(m_widths[c] - 2 * cellPadding),
                                  px(m_rowHeights[r] - 2 * cellPadding));
                painter.drawText(cell, alignment(r, c) | Qt::TextWrapAnywhere, row[c]);
                x += m_widths[c];
            }
            y += m_rowHeights[r];
        }
        // Every cell framed: the grid lines once each, the outer frame last.
        QPen pen(Qt::black);
        pen.setWidthF(px(lineWidth));
        painter.setPen(pen);
        double x = left;
        // The c + 1 bound draws only the three inner vertical lines; the outer edges come from the
        // frame.
        for (size_t c = 0; c + 1 < m_widths.size(); ++c) {
            x += m_widths[c];
            painter.drawLine(QPointF(px(x), px(top)), QPointF(px(x), px(y)));
        }
        double rowTop = top;
        // With no body rows this draws nothing, leaving only the header inside the frame.
        for (size_t r = 0; r + 1 < m_rowHeights.size(); ++r) {
            rowTop += m_rowHeights[r];
            painter.drawLine(QPointF(px(left), px(rowTop)),
                             QPointF(px(left + contentWidth), px(rowTop)));
        }
        // Drawn last so the outer border sits over the grid ends.
        painter.drawRect(QRectF(px(left), px(top), px(contentWidth), px(y - top)));
    }

private:
    // Machine names to the left, amounts to the right, headings centred.
    static int alignment(size_t row, size_t column) {
        if (row == 0)
            return Qt::AlignHCenter | Qt::AlignVCenter;
        return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    }

    // Each column's natural width is its widest header or body text plus padding. The columns are
    // then scaled together so they sum to contentWidth.
    void layOut(QPaintDevice* device) const {
        const QFontMetricsF headerMetrics(m_headerFont, device);
        const QFontMetricsF bodyMetrics(m_bodyFont, device);
        std::array<double, 4> natural{};
        for (size_t c = 0; c < natural.size(); ++c) {
            natural[c] = headerMetrics.horizontalAdvance(m_header[c]);
            for (const Row& row : m_rows)
                natural[c] = std::max(natural[c], bodyMetrics.horizontalAdvance(row[c]));
            // Example: a 40 pt text gives 40 + 2 × 4 = 48 pt.
            natural[c] = natural[c] / unitsPerPt + 2 * cellPadding;
        }
        double sum = 0;
        for (const double width : natural)
            sum += width;
        m_widths.assign(natural.begin(), natural.end());
        for (double& width : m_widths)
            width *= contentWidth / sum;

        m_rowHeights.clear();
        for (size_t r = 0; r <= m_rows.size(); ++r) {
            const Row& row = r == 0 ? m_header : m_rows[r - 1];
            const QFontMetricsF& metrics = r == 0 ? headerMetrics : bodyMetrics;
            double tallest = 0;
            for (size_t c = 0; c < row.size(); ++c) {
                // The row's height comes from the cell text wrapped to the final column width
                // inside an unbounded box.
                const QRectF cell(0, 0, px(m_widths[c] - 2 * cellPadding), px(10000));
                tallest = std::max(
                    tallest,
                    metrics.boundingRect(cell, alignment(r, c) | Qt::TextWrapAnywhere, row[c])
                        .height());
            }
            m_rowHeights.push_back(tallest / unitsPerPt + 2 * cellPadding);
        }
    }

    Row m_header;
    std::vector<Row> m_rows;
    QFont m_headerFont;
    QFont m_bodyFont;
    // These are mutable because the const height() fills them.
    mutable std::vector<double> m_widths;
    mutable std::vector<double> m_rowHeights;
};

QByteArray buildDocument(const QString& bankName, const QString& branchName,
                         const QDateTime& startDate, const QDateTime& endDate, int machineCount,
                         const std::vector<Ticket>& tickets, const QDateTime& now) {
    // Checked before any drawing, so a missing face yields an exception instead of a PDF drawn in
    // some other font.
    if (!QFontDatabase::families().contains(BundledFonts::reportFamily()))
        throw AppError(QStringLiteral("la fuente ") + BundledFonts::reportFamily() +
                       QStringLiteral(" no está disponible"));

    Totals totals;
    std::vector<Table::Row> rows;
    for (const MachineSums& sums : machineSums(tickets, totals))
        rows.push_back({QString::number(sums.key) + QStringLiteral(" Pot"), whole(sums.sold),
                        whole(sums.paid), whole(sums.sold - sums.paid)});

    // Day and month names come out in Spanish.
    const QLocale spanish(QStringLiteral("es_DO"));
    std::vector<std::unique_ptr<Element>> column;
    auto line = [&column](const QString& text, double size = 9, bool bold = false) {
        column.push_back(std::make_unique<Line>(text, size, bold));
    };
    auto gap = [&column](double size) {
        column.push_back(std::make_unique<Gap>(size));
    };
    line(bankName + QStringLiteral(" - ") + branchName, 12, true);
    gap(10);
    line(QStringLiteral("Fecha: ") + spanish.toString(now, datePattern));
    line(QStringLiteral("Año: ") + QString::number(now.date().year()));
    line(QStringLiteral("Hora: ") + spanish.toString(now, timePattern));
    line(QStringLiteral("Maquinas Instaladas = ") + QString::number(machineCount));
    gap(6);
    line(spanish.toString(startDate, datePattern));
    line(spanish.toString(endDate, datePattern));
    gap(6);
    column.push_back(
        std::make_unique<Table>(Table::Row{QStringLiteral("MAQ."), QStringLiteral("VENDIDO"),
                                           QStringLiteral("PAGADO"), QStringLiteral("TOTAL")},
                                std::move(rows)));
    gap(6);
    line(QStringLiteral("PENDIENTE:"), 10, true);
    line(QStringLiteral("Vendido = 0"));
    line(QStringLiteral("Pagado = 0"));
    line(QStringLiteral("Neto = 0"));
    gap(6);
    // Net is total sold minus total paid over every machine, which is the same as the sum of the
    // rows' TOTAL column.
    line(QStringLiteral("TOTAL NETO RD: ") + whole(totals.sold - totals.paid), 12, true);
    // Money still owed to players, and credits nobody knows arrived: both
    // outside the net, as on the report screen.
    line(QStringLiteral("PREMIOS PENDIENTES RD: ") + whole(totals.pendingPrizes), 10, true);
    // The line appears only when some unconfirmed credit was found.
    if (totals.inDoubt != 0)
        line(QStringLiteral("CRÉDITOS EN DUDA RD: ") + whole(totals.inDoubt), 10, true);
    gap(8);
    line(QStringLiteral("Recibido Por:"));
    gap(12);
    column.push_back(std::make_unique<Rule>());

    // The PDF is written into bytes through the buffer, never to a file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Must match unitsPerPt, because all coordinates are given in 1200-dpi device units.
    writer.setResolution(resolutionDpi);
    writer.setCreator(QStringLiteral("Veltrana POS"));
    writer.setTitle(QStringLiteral("Reporte de ventas"));

    // First pass: only heights are taken. Each Table lays itself out here before the page exists.
    double height = 2 * (pageMarginY + innerMargin);
    for (const auto& element : column)
        height += element->height(&writer);
    // The page margins are drawn by hand, so the painter's origin is the
    // page's corner.
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(ThermalPrinterService::pageWidthPt, std::ceil(height)),
                              QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    QPainter painter;
    // begin() fails when the writer cannot start the page, and then nothing is painted.
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("no se pudo iniciar el documento"));
    painter.setPen(Qt::black);
    double top = pageMarginY + innerMargin;
    for (const auto& element : column) {
        element->paint(painter, top);
        // Table::height reruns layOut on the same device, so the offset equals the one used to
        // size the page.
        top += element->height(&writer);
    }
    if (!painter.end())
        throw AppError(QStringLiteral("no se pudo terminar el documento"));
    // The writer gives page sizes in whole points (227); the roll is 226.77 pt
    // wide. The text replaced has the same length, so every byte offset the
    // file lists stays valid.
    bytes.replace("/MediaBox [0 0 227.000000 ", "/MediaBox [0 0 226.771654 ");
    return bytes;
}

} // namespace

// Registers the bundled fonts, so the family check in buildDocument can pass, and stamps the
// report with the current clock time.
QByteArray ThermalPrinterService::generateTicketPDF(const QString& bankName,
                                                    const QString& branchName,
                                                    const QDateTime& startDate,
                                                    const QDateTime& endDate, int machineCount,
                                                    const std::vector<Ticket>& tickets) {
    BundledFonts::registerAll();
    return generateTicketPDF(bankName, branchName, startDate, endDate, machineCount, tickets,
                             Clock::now());
}

// The print time is a parameter here, so the same input always yields the same date and time
// lines.
QByteArray ThermalPrinterService::generateTicketPDF(const QString& bankName,
                                                    const QString& branchName,
                                                    const QDateTime& startDate,
                                                    const QDateTime& endDate, int machineCount,
                                                    const std::vector<Ticket>& tickets,
                                                    const QDateTime& printedAt) {
    try {
        return buildDocument(bankName, branchName, startDate, endDate, machineCount, tickets,
                             printedAt);
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al generar PDF: ") + QString::fromUtf8(error.what()));
        throw;
    }
}
