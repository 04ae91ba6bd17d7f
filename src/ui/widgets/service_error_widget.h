#pragma once

#include <QFrame>

class QVBoxLayout;

// Shown while a service of the host is down: what that means for the
// operator, the state of each service, and a way to restart them.
class ServiceErrorWidget : public QFrame {
    Q_OBJECT
public:
    explicit ServiceErrorWidget(QWidget* parent = nullptr);

    // Reads the service states again and redraws their lines.
    void refresh();

signals:
    // "Reintentar": the owner restarts the services.
    void retryRequested();

private:
    QVBoxLayout* m_lines;
};
