/*
 * Builds a ticket as an ordered list of elements, then lays it out in two passes over the same
 * device. The first pass sums each element's height to size a page exactly as tall as the content.
 * The second paints each element at a running top offset that advances by those same heights.
 * toPdf paints into an in-memory PDF and embeds the element list as base64 JSON in the XMP
 * metadata, and fromPdf reads that block back to rebuild an equal document. Each element's height
 * must not change between sizing and painting, or the content would no longer match the page.
 */
#include "report/services/ticket_document.h"

#include "core/platform/app_error.h"
#include "core/platform/json.h"
#include "report/platform/bundled_fonts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

// One element of the single column, measured before the page size is known
// and painted afterwards. Sizes are in points.
class TicketDocument::Element {
public:
    virtual ~Element() = default;
    // Returns the space the element takes in points on this device. paint advances the cursor by
    // it, so it must give the same value during sizing and painting.
    virtual double height(const QPaintDevice* device) const = 0;
    // top is in points from the page's top edge. The painter works in device units, so
    // implementations scale their boxes through area().
    virtual void paint(QPainter& painter, double top) const = 0;
    // The object fromLayout reads back. The first key it recognises there picks the kind of
    // element.
    virtual Json toJson() const = 0;
};

namespace {

// Layout in points, as the ticket is specified.
constexpr double pageMarginX = 5;
constexpr double pageMarginY = 8;
constexpr double innerMargin = 6;
// 11 pt: the x of every element's left edge.
constexpr double left = pageMarginX + innerMargin;
constexpr double lineWidth = 1;
constexpr double labelGap = 6;
// With pageWidthPt about 226.77 and left at 11, the column is about 204.77 pt wide.
constexpr double contentWidth = TicketDocument::pageWidthPt - 2 * left;
// The PDF's device units: fine enough that glyph advances are not rounded.
constexpr int pdfResolutionDpi = 1200;

// The layout travels inside the PDF's metadata, under a name of our own.
const QByteArray layoutOpen = "<vt:layout>";
const QByteArray layoutClose = "</vt:layout>";

// Each element builds its font once, in its constructor, so measuring and painting use one and the
// same face.
QFont reportFont(double pointSize, bool bold) {
    QFont font(BundledFonts::reportFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The bundled face only: no other font may stand in for a missing glyph.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Hinting is off so glyph metrics are not snapped to the device's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Device units per point.
double unitsPerPt(const QPaintDevice* device) {
    // A point is 1/72 inch. At the PDF writer's 1200 dpi this is about 16.67 device units per
    // point.
    return device->logicalDpiY() / 72.0;
}

// Converts a box given in points into device units, because the painter draws with no scale
// transform.
QRectF area(const QPaintDevice* device, double x, double top, double width, double height) {
    const double scale = unitsPerPt(device);
    return QRectF(x * scale, top * scale, width * scale, height * scale);
}

// The metrics are taken against the device, so they come in device units and are divided back to
// points.
double lineHeight(const QFont& font, const QPaintDevice* device) {
    return QFontMetricsF(font, device).height() / unitsPerPt(device);
}

double advance(const QFont& font, const QPaintDevice* device, const QString& text) {
    return QFontMetricsF(font, device).horizontalAdvance(text) / unitsPerPt(device);
}

// The width goes to device units because the metrics are device-based. Text that already fits
// comes back unchanged.
QString elided(const QFont& font, const QPaintDevice* device, const QString& text, double width) {
    return QFontMetricsF(font, device).elidedText(text, Qt::ElideRight, width * unitsPerPt(device));
}

// A single line across the content width, left-aligned or centred, cut with an ellipsis when too
// wide. Its height is one line of its font.
class Line final : public TicketDocument::Element {
public:
    Line(QString text, double pointSize, bool bold, TicketDocument::Align align)
        : m_text(std::move(text))
        , m_pointSize(pointSize)
        , m_bold(bold)
        , m_align(align)
        , m_font(reportFont(pointSize, bold)) {}

    double height(const QPaintDevice* device) const override { return lineHeight(m_font, device); }
    void paint(QPainter& painter, double top) const override {
        const QPaintDevice* device = painter.device();
        painter.setFont(m_font);
        // Align::Centre becomes horizontal centring within the column.
        const int flags = m_align == TicketDocument::Align::Left ? Qt::AlignLeft : Qt::AlignHCenter;
        painter.drawText(area(device, left, top, contentWidth, height(device)),
                         flags | Qt::AlignTop | Qt::TextSingleLine,
                         elided(m_font, device, m_text, contentWidth));
    }
    // Alignment is stored as a boolean, so fromLayout turns false back into Align::Centre.
    Json toJson() const override {
        return {{"line", toStd(m_text)},
                {"size", m_pointSize},
                {"bold", m_bold},
                {"left", m_align == TicketDocument::Align::Left}};
    }

private:
    QString m_text;
    double m_pointSize;
    bool m_bold;
    TicketDocument::Align m_align;
    QFont m_font;
};

// A label and an amount on one row when both fit with labelGap between them. Otherwise the label
// takes a row of its own and the amount goes right-aligned on the next, so the height doubles.
class AmountLine final : public TicketDocument::Element {
public:
    AmountLine(QString label, QString amount, double pointSize, bool bold)
        : m_label(std::move(label))
        , m_amount(std::move(amount))
        , m_pointSize(pointSize)
        , m_bold(bold)
        , m_font(reportFont(pointSize, bold)) {}

    double height(const QPaintDevice* device) const override {
        // For example, a font whose line is 11 pt tall gives 11 pt on one row or 22 pt on two.
        return lineHeight(m_font, device) * (fitsOneLine(device) ? 1 : 2);
    }
    void paint(QPainter& painter, double top) const override {
        const QPaintDevice* device = painter.device();
        const double rowHeight = lineHeight(m_font, device);
        painter.setFont(m_font);
        const bool oneLine = fitsOneLine(device);
        // On one row the label gets only what the amount and the gap leave, so its ellipsis never
        // reaches into the amount. On two rows it gets the full width.
        const double labelWidth =
            oneLine ? contentWidth - advance(m_font, device, m_amount) - labelGap : contentWidth;
        painter.drawText(area(device, left, top, labelWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         elided(m_font, device, m_label, labelWidth));
        // The amount is never elided. On two rows it drops by exactly one row height.
        const double amountTop = oneLine ? top : top + rowHeight;
        painter.drawText(area(device, left, amountTop, contentWidth, rowHeight),
                         Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, m_amount);
    }
    Json toJson() const override {
        return {{"label", toStd(m_label)},
                {"amount", toStd(m_amount)},
                {"size", m_pointSize},
                {"bold", m_bold}};
    }

private:
    // Example: a 150 pt label plus the 6 pt gap plus a 50 pt amount is 206 pt. That exceeds the
    // roughly 204.77 pt column, so the pair splits into two rows.
    bool fitsOneLine(const QPaintDevice* device) const {
        return advance(m_font, device, m_label) + labelGap + advance(m_font, device, m_amount) <=
               contentWidth;
    }

    QString m_label;
    QString m_amount;
    double m_pointSize;
    bool m_bold;
    QFont m_font;
};

// Blank vertical space of the given number of points. It paints nothing.
class Gap final : public TicketDocument::Element {
public:
    explicit Gap(double size)
        : m_size(size) {}
    double height(const QPaintDevice*) const override { return m_size; }
    void paint(QPainter&, double) const override {}
    Json toJson() const override { return {{"gap", m_size}}; }

private:
    double m_size;
};

// The line the receiver signs on.
class Rule final : public TicketDocument::Element {
public:
    // The rule's thickness is also the space it takes in the column.
    double height(const QPaintDevice*) const override { return lineWidth; }
    void paint(QPainter& painter, double top) const override {
        painter.fillRect(area(painter.device(), left, top, contentWidth, lineWidth), Qt::black);
    }
    Json toJson() const override { return {{"rule", true}}; }
};

// Builds the XMP packet the writer embeds: the HTML-escaped title, then the layout as base64
// between layoutOpen and layoutClose. Base64 has no angle brackets, so the closing marker cannot
// appear inside the payload, and fromPdf can find it by a plain byte search.
QByteArray xmpMetadata(const QString& title, const QByteArray& layout) {
    return QByteArrayLiteral(
               "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:vt=\"urn:veltrana:ticket:1\">\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">") +
           title.toHtmlEscaped().toUtf8() +
           QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title>\n"
                             "<xmp:CreatorTool>Veltrana POS</xmp:CreatorTool>\n") +
           layoutOpen + layout.toBase64() + layoutClose +
           QByteArrayLiteral("\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
                             "<?xpacket end=\"w\"?>");
}

// Checked before any measuring. With font merging off, no other face could stand in for the
// bundled one, so measurements would not come from it.
void requireFont() {
    if (!QFontDatabase::families().contains(BundledFonts::reportFamily()))
        throw AppError(QStringLiteral("la fuente ") + BundledFonts::reportFamily() +
                       QStringLiteral(" no está disponible"));
}

} // namespace

TicketDocument::TicketDocument() = default;
TicketDocument::~TicketDocument() = default;

// Each builder call appends one element. The order of the calls is the order on the page.
void TicketDocument::line(const QString& text, double pointSize, bool bold, Align align) {
    m_column.push_back(std::make_unique<Line>(text, pointSize, bold, align));
}

void TicketDocument::amount(const QString& label, const QString& amount, double pointSize,
                            bool bold) {
    m_column.push_back(std::make_unique<AmountLine>(label, amount, pointSize, bold));
}

// The heading is 9 pt bold and left-aligned, each pair becomes a default 9 pt amount line in the
// given order, and a 4 pt gap follows. An empty list still yields the heading and the gap.
void TicketDocument::block(const QString& heading,
                           const std::vector<std::pair<QString, QString>>& amounts) {
    line(heading, 9, true, Align::Left);
    for (const auto& [label, value] : amounts)
        amount(label, value);
    gap(4);
}

void TicketDocument::gap(double points) {
    m_column.push_back(std::make_unique<Gap>(points));
}

void TicketDocument::rule() {
    m_column.push_back(std::make_unique<Rule>());
}

void TicketDocument::paint(QPagedPaintDevice& device) const {
    requireFont();
    // The top and bottom margins take pageMarginY plus innerMargin each, 14 pt apiece, so 28 pt
    // before any element. The sum is rounded up to whole points for the page size.
    double height = 2 * (pageMarginY + innerMargin);
    for (const auto& element : m_column)
        height += element->height(&device);
    // The page margins are drawn by hand, so the painter's origin is the
    // page's corner.
    const QPageLayout page(QPageSize(QSizeF(pageWidthPt, std::ceil(height)), QPageSize::Point,
                                     QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // A printer that cannot take the exact size still prints on its own paper.
    device.setPageLayout(page);

    // Begun only after the page layout is set, so the page being painted already has the ticket's
    // size.
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("no se pudo iniciar el documento"));
    painter.setPen(Qt::black);
    // The cursor starts below the top margins and advances by each element's height, the same sum
    // that sized the page.
    double top = pageMarginY + innerMargin;
    for (const auto& element : m_column) {
        element->paint(painter, top);
        top += element->height(&device);
    }
    // A failure while finishing is reported as an error instead of returning an incomplete
    // document.
    if (!painter.end())
        throw AppError(QStringLiteral("no se pudo terminar el documento"));
}

// Writes the whole PDF into a byte array in memory.
QByteArray TicketDocument::toPdf(const QString& title) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before painting, so unitsPerPt gives 1200/72 for every measurement.
    writer.setResolution(pdfResolutionDpi);
    writer.setCreator(QStringLiteral("Veltrana POS"));
    writer.setTitle(title);
    // The layout is embedded before painting so it goes out with the document.
    writer.setDocumentXmpMetadata(xmpMetadata(title, layout()));
    paint(writer);
    // The writer gives page sizes in whole points (227); the roll is 226.77 pt
    // wide. The text replaced has the same length, so every byte offset the
    // file lists stays valid.
    bytes.replace("/MediaBox [0 0 227.000000 ", "/MediaBox [0 0 226.771654 ");
    return bytes;
}

// Serialises each element's toJson into one JSON array, in column order.
QByteArray TicketDocument::layout() const {
    Json elements = Json::array();
    for (const auto& element : m_column)
        elements.push_back(element->toJson());
    return QByteArray::fromStdString(elements.dump());
}

// Takes the first opening marker and the first closing marker after it. If either is missing, the
// PDF is not one of these tickets and the result is null.
std::unique_ptr<TicketDocument> TicketDocument::fromPdf(const QByteArray& pdfBytes) {
    const qsizetype start = pdfBytes.indexOf(layoutOpen);
    const qsizetype end = start < 0 ? -1 : pdfBytes.indexOf(layoutClose, start);
    if (end < 0)
        return nullptr;
    // from skips past the opening marker. The bytes between the markers are decoded from base64
    // and handed to fromLayout.
    const qsizetype from = start + layoutOpen.size();
    return fromLayout(QByteArray::fromBase64(pdfBytes.mid(from, end - from)));
}

std::unique_ptr<TicketDocument> TicketDocument::fromLayout(const QByteArray& layout) {
    // Parsing without exceptions yields a discarded value on malformed text. That value is not an
    // array, so malformed input gives null.
    const Json elements = Json::parse(layout.toStdString(), nullptr, false);
    if (!elements.is_array())
        return nullptr;
    auto document = std::make_unique<TicketDocument>();
    // A missing key or a value of the wrong type throws from at() or from the conversion. The
    // whole document is then dropped, never returned in part.
    try {
        // The kind is chosen by the first key present, tested in the order line, amount, gap,
        // rule. An object with none of these keys is skipped.
        for (const Json& element : elements) {
            if (element.contains("line"))
                document->line(fromStd(element.at("line")), element.at("size"), element.at("bold"),
                               element.at("left").get<bool>() ? Align::Left : Align::Centre);
            else if (element.contains("amount"))
                document->amount(fromStd(element.at("label")), fromStd(element.at("amount")),
                                 element.at("size"), element.at("bold"));
            else if (element.contains("gap"))
                document->gap(element.at("gap"));
            else if (element.contains("rule"))
                document->rule();
        }
    } catch (const Json::exception&) {
        return nullptr;
    }
    return document;
}
