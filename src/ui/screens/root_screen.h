#pragma once

#include "core/models/machine.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class HiddenAccessController;
class MachineController;
class PrizeNoticeBand;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class ScreensController;

// The program's one frame: the top bar (title, administrative and window
// buttons), the current screen, and the bottom bar with the live clock.
class RootScreen : public QWidget {
    Q_OBJECT
public:
    explicit RootScreen(QWidget* parent = nullptr);
    ~RootScreen() override;

    // The program's name and version, as its window and top bar show it.
    static QString title();

    QString formattedTime() const { return m_formattedTime; }
    // The screen shown in the body; a new one after every change of screen.
    QWidget* currentScreen() const { return m_screen; }
    PrizeNoticeBand* prizeNotices() const { return m_notices; }
    // The machine screen of that machine, with the prize chosen to pay.
    void openPrize(const Machine& machine, qint64 winId);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildBottomBar();
    void _showCurrentScreen();
    QWidget* _getScreen();
    void _updateAdminButtons();
    void _updateTime();
    void _minimize();

    ScreensController* m_screens;
    HiddenAccessController* m_access;
    MachineController* m_machines;
    QTimer m_timer;
    QString m_formattedTime;

    QAbstractButton* m_settingsButton = nullptr;
    QAbstractButton* m_servicesButton = nullptr;
    QLabel* m_clockLabel = nullptr;
    PrizeNoticeBand* m_notices = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_listenedWindow;
};
