#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QStackedLayout;

// The application root and the program's one window: the screen content,
// and the clock block overlay above it and above every dialog.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);

    static QString title();
    static QSize minimumWindowSize();

    // Title, normal state, minimum size, shown and activated.
    void prepareWindow();
    // The repair dialog, about a second after the first frame is drawn.
    void showRepairMessageWhenReady(const QString& message);
    // Tells the operator the database check failed; the program goes on.
    void showDatabaseDamaged(const QString& message);

    void setContent(QWidget* content);

private:
    QStackedLayout* m_layout;
    QWidget* m_content = nullptr;
};
