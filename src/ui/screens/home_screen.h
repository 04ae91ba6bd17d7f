#pragma once

#include "core/models/machine.h"

#include <QWidget>
#include <vector>

class HiddenAccessContext;
class HiddenAccessController;
class HomeHeader;
class MachineStrip;
class QLabel;
class ScreensController;

// The screen the program opens with: the agency's header with the way to
// the sales report, and one card per configured machine in a strip that
// scrolls sideways. The header's logo also takes the hidden access gesture.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget* parent = nullptr);

    // Whether the strip shows its arrows (the cards do not all fit).
    bool stripOverflows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _loadPrefs();
    void _showMachines(std::vector<Machine> machines);
    void _openReport();
    void _onLogoTap();

    ScreensController* m_screens;
    HiddenAccessController* m_access;
    HiddenAccessContext* m_accessContext;

    HomeHeader* m_header = nullptr;
    QLabel* m_machinesTitle = nullptr;
    QLabel* m_emptyNotice = nullptr;
    MachineStrip* m_strip = nullptr;
};
