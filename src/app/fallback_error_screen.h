#pragma once

#include <QWidget>

// The only screen left when start-up failed outside its guarded steps.
class FallbackErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit FallbackErrorScreen(const QString& error, QWidget* parent = nullptr);
};
