#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The program's one focus mark: a 2-pixel ring in the accent colour around
// whatever control has the keyboard focus, drawn the same on every screen and
// dialog whatever the control's own style. A click gives focus without it:
// the ring is for those who move with the keyboard.
class FocusRing : public QObject {
    Q_OBJECT
public:
    static constexpr int thickness = 2;

    // Follows the focus of every window of the application from now on.
    static void install(QObject* application);
    // The control the ring is drawn around now, if any.
    static QWidget* target();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent);
    void follow(QWidget* widget);
    void place();
    void release();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
    QList<QPointer<QWidget>> m_watched;
};
