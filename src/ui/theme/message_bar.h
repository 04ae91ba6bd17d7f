#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class QLabel;

// The short message at the bottom of the screen: a text on a coloured bar
// that goes away by itself or when clicked. A new message replaces the one
// shown.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    enum class Style {
        Docked,   // full width, flush with the bottom edge
        Floating, // inset from the edges, rounded
    };
    static constexpr int standardDurationMs = 4000;

    // Shows the message at the bottom of the nearest marked host around the
    // widget (or of its window). Returns the bar, which lives durationMs.
    static QPointer<MessageBar> showMessage(QWidget* anyWidgetInWindow, const QString& text,
                                            const QColor& colour,
                                            int durationMs = standardDurationMs,
                                            Style style = Style::Docked);
    // Message bars of the widgets inside host appear at the bottom of host.
    static void markHost(QWidget* host);
    // A message never covers this control (a way back): it rises above it.
    static void markNavigation(QWidget* control);
    // Dismisses the message shown around the widget; false when none was.
    static bool dismissShown(QWidget* anyWidgetInWindow);

    QString text() const;
    QColor colour() const { return m_colour; }
    Style style() const { return m_style; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MessageBar(QWidget* host, const QString& text, const QColor& colour, Style style);
    void place();
    void dismiss();

    QLabel* m_label;
    QColor m_colour;
    Style m_style;
};
