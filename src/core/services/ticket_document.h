#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <vector>

// One column of centred lines, gaps, bordered four-column tables and a
// signature rule, laid out on an 80 mm roll whose page is exactly as tall as
// its content. Both printed tickets (the sales report and the shift close)
// are built with it, so they look alike.
class TicketDocument {
public:
    static constexpr double pageWidthPt = 226.7716535433071; // 80 mm

    class Element;
    using Row = std::array<QString, 4>;

    TicketDocument();
    ~TicketDocument();
    TicketDocument(const TicketDocument&) = delete;
    TicketDocument& operator=(const TicketDocument&) = delete;

    void line(const QString& text, double pointSize = 9, bool bold = false);
    void gap(double points);
    // Header row in bold; the first column to the left, the others to the right.
    void table(Row header, std::vector<Row> rows);
    // The black line somebody signs on.
    void rule();

    // Throws AppError when the bundled face is missing or the document cannot
    // be built. Safe off the event-loop thread once the bundled fonts are
    // registered (BundledFonts::registerAll).
    QByteArray toPdf(const QString& title) const;

private:
    std::vector<std::unique_ptr<Element>> m_column;
};
