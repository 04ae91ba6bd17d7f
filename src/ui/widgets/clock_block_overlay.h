#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class BusyIndicator;
class ClockGuardService;
class QLabel;
class QPushButton;

// Covers the program's window while the clock guard blocks operation: the
// reason, the times compared and a retry. It is a window of its own, kept
// over the host and modal for the whole application, so it also covers and
// disables every dialog, including those opened while it is up.
class ClockBlockOverlay : public QWidget {
    Q_OBJECT
public:
    ClockBlockOverlay(ClockGuardService* guard, QWidget* host);
    ~ClockBlockOverlay() override;

    static constexpr int cardMaxWidth = 520;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCard();
    void _refreshTexts();
    void _refreshRetry();
    // Shown exactly while blocked and the host is on screen, over the host.
    void _sync();
    void _bringToFront();
    // What lies under the overlay (the host and its dialogs), drawn dimmed,
    // so the cover looks the same with or without a compositor.
    void _captureBackdrop();

    QPointer<ClockGuardService> m_guard;
    QPointer<QWidget> m_host;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_pcTime = nullptr;
    QLabel* m_serverTime = nullptr;
    QLabel* m_skew = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_retryIcon = nullptr;
    BusyIndicator* m_busy = nullptr;
    QLabel* m_retryText = nullptr;
    QPixmap m_backdrop;
    QTimer m_backdropTimer;
    bool m_watchingWindows = false;
    bool m_frontPending = false;
    bool m_watchingHostWindow = false;
};
