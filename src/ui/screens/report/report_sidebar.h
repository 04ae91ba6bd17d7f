#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class FittedPicture;
class QAbstractButton;
class QSpacerItem;
class QStackedWidget;

// The report's column of the agency's logo and its buttons: the shift
// close, "Imprimir" (a spinner while a report is being made), "Exportar CSV"
// and "Atrás".
class ReportSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ReportSidebar(QWidget* parent = nullptr);

    // A missing or unreadable file shows the placeholder.
    void showLogo(const std::optional<QString>& path);
    // The spinner in place of "Imprimir" while a report is being made.
    void setPrinting(bool printing);
    bool isPrinting() const;
    QAbstractButton* printButton() const { return m_printButton; }
    QAbstractButton* exportButton() const { return m_exportButton; }
    // Printing and exporting are offered once totals for the chosen dates are on screen.
    void setRangeReady(bool ready);
    // Narrow: a fixed gap below the logo; else the free height goes there.
    void setNarrow(bool narrow);

signals:
    void printRequested();
    void exportRequested();
    void backRequested();

private:
    QWidget* buildPrintArea();
    QWidget* buildBackButton();

    FittedPicture* m_logo = nullptr;
    QSpacerItem* m_buttonsGap = nullptr;
    QStackedWidget* m_printArea = nullptr;
    QAbstractButton* m_printButton = nullptr;
    QAbstractButton* m_exportButton = nullptr;
};
