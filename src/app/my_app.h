#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QStackedLayout;

// The application root and the program's one window: the screen content,
// and the clock block overlay above it and above every dialog.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);

    static QString title();
    static QSize minimumWindowSize();

    // Where the window opens on a screen with that free area: centred at the
    // size the user chose (within the screen), else filling it, maximised.
    struct Placement {
        QRect geometry;
        bool maximised = false;
    };
    static Placement placement(const QRect& available, const std::optional<QSize>& chosen);
    // The size to open with next time: none while the window fills the screen
    // (maximised, full screen, or within a window frame of its size).
    static std::optional<QSize> chosenSize(const QSize& shown, Qt::WindowStates states,
                                           const QRect& available);

    // Title and minimum size; filling the screen it is on, maximised, unless
    // the user chose a size of their own last time; shown and activated.
    void prepareWindow();
    // The repair dialog, about a second after the first frame is drawn.
    void showRepairMessageWhenReady(const QString& message);
    // Tells the operator the database check failed; the program goes on.
    void showDatabaseDamaged(const QString& message);

    void setContent(QWidget* content);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _fitScreen();
    // What the next start opens with: the size the user left, or none while
    // the window fills the screen.
    void _rememberSize();

    QStackedLayout* m_layout;
    QWidget* m_content = nullptr;
};
