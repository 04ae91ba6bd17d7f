/*
 * Builds a single-page PDF for an 80 mm roll from elements appended in order by line, gap, table
 * and rule. toPdf measures each element against the QPdfWriter to fix the page height, then paints
 * them downward from the top margin at those same offsets. A Table's measurement also caches the
 * column widths and row heights its painting reads, so each height runs before its paint. Missing
 * report font or a painter failure throws AppError.
 */
#include "core/services/ticket_document.h"

#include "core/platform/app_error.h"
#include "core/platform/bundled_fonts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

// One element of the single column, measured before the page size is known
// and painted afterwards.
class TicketDocument::Element {
public:
    // The destructor is virtual, so the unique_ptr<Element> entries in m_column destroy the
    // concrete Line, Gap, Table or Rule.
    virtual ~Element() = default;
    virtual double height(QPaintDevice* device) const = 0;
    virtual void paint(QPainter& painter, double top) const = 0;
};

namespace {

// Layout in points, as the ticket is specified.
constexpr double pageMarginX = 5;
constexpr double pageMarginY = 8;
constexpr double innerMargin = 6;
constexpr double cellPadding = 4;
constexpr double lineWidth = 1;
// 226.77 − 2 × (5 + 6) = 204.77 pt of usable width.
constexpr double contentWidth = TicketDocument::pageWidthPt - 2 * (pageMarginX + innerMargin);
// Device units per point: fine enough that glyph advances are not rounded.
constexpr int resolutionDpi = 1200;
// About 16.67 device units per point; px() scales points up, and measurements divide back down.
constexpr double unitsPerPt = resolutionDpi / 72.0;

QFont reportFont(double pointSize, bool bold) {
    QFont font(BundledFonts::reportFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The bundled face only: no other font may stand in for a missing glyph.
    font.setStyleStrategy(QFont::NoFontMerging);
    // With hinting off, outlines are not fitted to a pixel grid, so measured and painted widths
    // agree.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double px(double pt) {
    return pt * unitsPerPt;
}

class Line final : public TicketDocument::Element {
public:
    Line(QString text, double pointSize, bool bold)
        : m_text(std::move(text))
        , m_font(reportFont(pointSize, bold)) {}

    // The box has the content width and an unbounded height, so the result is the wrapped text's
    // full height, returned in points.
    double height(QPaintDevice* device) const override {
        return QFontMetricsF(m_font, device).boundingRect(area(0), flags, m_text).height() /
               unitsPerPt;
    }
    void paint(QPainter& painter, double top) const override {
        painter.setFont(m_font);
        painter.drawText(area(top), flags, m_text);
    }

private:
    static constexpr int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    static QRectF area(double top) {
        return QRectF(px(pageMarginX + innerMargin), px(top), px(contentWidth), px(10000));
    }
    QString m_text;
    QFont m_font;
};

class Gap final : public TicketDocument::Element {
public:
    explicit Gap(double size)
        : m_size(size) {}
    // A gap has a fixed height and never needs the device.
    double height(QPaintDevice*) const override { return m_size; }
    void paint(QPainter&, double) const override {}

private:
    double m_size;
};

// The line the receiver signs on.
class Rule final : public TicketDocument::Element {
public:
    // A rule is one line width (1 pt) tall, filled across the content width.
    double height(QPaintDevice*) const override { return lineWidth; }
    void paint(QPainter& painter, double top) const override {
        painter.fillRect(
            QRectF(px(pageMarginX + innerMargin), px(top), px(contentWidth), px(lineWidth)),
            Qt::black);
    }
};

// Bordered table: four columns sized by their content, then widened in
// proportion to fill the width.
class Table final : public TicketDocument::Element {
public:
    using Row = TicketDocument::Row;

    Table(Row header, std::vector<Row> rows)
        : m_header(std::move(header))
        , m_rows(std::move(rows))
        , m_headerFont(reportFont(9, true))
        , m_bodyFont(reportFont(9, false)) {}

    // layOut must run here before paint(), which reads m_widths and m_rowHeights; they are empty
    // until then.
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
        // The inclusive bound covers the header (r = 0) and each body row r at m_rows[r − 1].
        for (size_t r = 0; r <= m_rows.size(); ++r) {
            const Row& row = r == 0 ? m_header : m_rows[r - 1];
            painter.setFont(r == 0 ? m_headerFont : m_bodyFont);
            double x = left;
            for (size_t c = 0; c < row.size(); ++c) {
                const QRectF cell(px(x + cellPadding), px(y + cellPadding),
                                  px(m_widths[c] - 2 * cellPadding),
                                  px(m_rowHeights[r] - 2 * cellPadding));
                // TextWrapAnywhere lets a narrowed column break even a single long number across
                // lines.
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
        // Only the inner boundaries get lines, 3 for 4 columns; the outer edges come from
        // drawRect.
        for (size_t c = 0; c + 1 < m_widths.size(); ++c) {
            x += m_widths[c];
            painter.drawLine(QPointF(px(x), px(top)), QPointF(px(x), px(y)));
        }
        double rowTop = top;
        // These lines separate rows, so a header-only table gets none.
        for (size_t r = 0; r + 1 < m_rowHeights.size(); ++r) {
            rowTop += m_rowHeights[r];
            painter.drawLine(QPointF(px(left), px(rowTop)),
                             QPointF(px(left + contentWidth), px(rowTop)));
        }
        painter.drawRect(QRectF(px(left), px(top), px(contentWidth), px(y - top)));
    }

private:
    // Machine names to the left, amounts to the right, headings centred.
    static int alignment(size_t row, size_t column) {
        if (row == 0)
            return Qt::AlignHCenter | Qt::AlignVCenter;
        return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    }

    // Widths are natural text widths scaled to fill contentWidth; row heights are the tallest
    // wrapped cell plus padding.
    void layOut(QPaintDevice* device) const {
        const QFontMetricsF headerMetrics(m_headerFont, device);
        const QFontMetricsF bodyMetrics(m_bodyFont, device);
        std::array<double, 4> natural{};
        for (size_t c = 0; c < natural.size(); ++c) {
            natural[c] = headerMetrics.horizontalAdvance(m_header[c]);
            for (const Row& row : m_rows)
                natural[c] = std::max(natural[c], bodyMetrics.horizontalAdvance(row[c]));
            // The width is converted to points, with cellPadding added on both sides: a 40 pt text
            // needs 48 pt.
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
                // Wrapped at the final column width, so a shrunk column yields a taller row.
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
    // These are mutable so the const height() can fill them for paint().
    mutable std::vector<double> m_widths;
    mutable std::vector<double> m_rowHeights;
};

} // namespace

// Defined here, where Element is complete, because destroying the unique_ptr<Element> vector needs
// the full type.
TicketDocument::TicketDocument() = default;
TicketDocument::~TicketDocument() = default;

void TicketDocument::line(const QString& text, double pointSize, bool bold) {
    m_column.push_back(std::make_unique<Line>(text, pointSize, bold));
}

void TicketDocument::gap(double points) {
    m_column.push_back(std::make_unique<Gap>(points));
}

// The header is bold and the body regular, both at 9 pt.
void TicketDocument::table(Row header, std::vector<Row> rows) {
    m_column.push_back(std::make_unique<Table>(std::move(header), std::move(rows)));
}

void TicketDocument::rule() {
    m_column.push_back(std::make_unique<Rule>());
}

QByteArray TicketDocument::toPdf(const QString& title) const {
    // The check runs before the writer is created, so a missing face produces no partial document.
    if (!QFontDatabase::families().contains(BundledFonts::reportFamily()))
        throw AppError(QStringLiteral("la fuente ") + BundledFonts::reportFamily() +
                       QStringLiteral(" no está disponible"));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(resolutionDpi);
    writer.setCreator(QStringLiteral("Veltrana POS"));
    writer.setTitle(title);

    // First pass: 28 pt of margins plus every element's height, in points.
    double height = 2 * (pageMarginY + innerMargin);
    for (const auto& element : m_column)
        height += element->height(&writer);
    // The page margins are drawn by hand, so the painter's origin is the
    // page's corner.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidthPt, std::ceil(height)),
                                               QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));

    QPainter painter;
    // begin() fails when the writer cannot start the page, and then nothing is drawn.
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("no se pudo iniciar el documento"));
    painter.setPen(Qt::black);
    double top = pageMarginY + innerMargin;
    for (const auto& element : m_column) {
        element->paint(painter, top);
        // Table::height recomputes the same layout on the same writer, so offsets match the
        // measured page.
        top += element->height(&writer);
    }
    if (!painter.end())
        throw AppError(QStringLiteral("no se pudo terminar el documento"));
    // The writer gives page sizes in whole points (227); the roll is 226.77 pt
    // wide. The text replaced has the same length, so every byte offset the
    // file lists stays valid.
    bytes.replace("/MediaBox [0 0 227.000000 ", "/MediaBox [0 0 226.771654 ");
    // The PDF bytes are returned to the caller, and nothing is written to disk.
    return bytes;
}
