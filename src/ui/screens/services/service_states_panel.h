#pragma once

#include <QFrame>
#include <QVariantMap>

class QVBoxLayout;

// One line per service of the host: its name and whether it is up.
class ServiceStatesPanel : public QFrame {
    Q_OBJECT
public:
    explicit ServiceStatesPanel(QWidget* parent = nullptr);

    // Returns whether any service is down.
    bool showStates(const QVariantMap& states);

private:
    QWidget* _stateLine(const QString& name, bool up);

    QVBoxLayout* m_rows;
};
