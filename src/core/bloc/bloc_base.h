#pragma once

#include <QObject>

// The signal part of Bloc<Event, State> (a template cannot declare signals).
class BlocBase : public QObject {
    Q_OBJECT
public:
    explicit BlocBase(QObject* parent = nullptr);
    ~BlocBase() override;

signals:
    // A new state, different from the one before, is current; read it with state().
    void stateChanged();
};
