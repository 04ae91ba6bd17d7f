#pragma once

#include <QObject>

// While it lives, the application drops the user's input (keys, clicks,
// wheel, touch): the window can be painted while work that must come first
// finishes, without a click starting anything before it.
class InputHold : public QObject {
public:
    explicit InputHold(QObject* parent = nullptr);
    ~InputHold() override;

    static bool isInput(int eventType);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
