#pragma once

#include <QObject>

// Whether hidden administrative access is on for this run; the root shell
// shows its administrative buttons only while it is.
class HiddenAccessController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHiddenAccessEnabled READ isHiddenAccessEnabled WRITE setHiddenAccessEnabled
                   NOTIFY hiddenAccessEnabledChanged)
public:
    explicit HiddenAccessController(QObject* parent = nullptr);

    bool isHiddenAccessEnabled() const { return m_enabled; }
    void setHiddenAccessEnabled(bool enabled);

signals:
    void hiddenAccessEnabledChanged(bool enabled);

private:
    bool m_enabled = false;
};
