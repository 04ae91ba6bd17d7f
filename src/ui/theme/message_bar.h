#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class QLabel;

// The short message at the bottom of the screen: a text on a coloured bar
// that goes away by itself or when clicked. It takes a band of its own below
// the host's content, which gives up that room while it shows, so it never
// covers a control. Screen readers hear it as an alert. A new message
// replaces the one shown.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    enum class Style {
        Docked,   // full width, flush with the bottom edge
        Floating, // inset from the edges, rounded
    };
    static constexpr int standardDurationMs = 4000;
    // Between the host's content and the band.
    static constexpr int bandGap = 8;

    // Shows the message at the bottom of the nearest marked host around the
    // widget (or of its window). Returns the bar, which lives durationMs.
    static QPointer<MessageBar> showMessage(QWidget* anyWidgetInWindow, const QString& text,
                                            const QColor& colour,
                                            int durationMs = standardDurationMs,
                                            Style style = Style::Docked);
    // Message bars of the widgets inside host appear at the bottom of host.
    static void markHost(QWidget* host);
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
    // The host's layout keeps this much room free at its bottom for the band.
    void reserve(int height);
    void dismiss();

    QLabel* m_label;
    QColor m_colour;
    Style m_style;
    int m_reserved = 0;
};
