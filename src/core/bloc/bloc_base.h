#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

// The signal part of Bloc<Event, State> (a template cannot declare signals).
class BlocBase : public QObject, public std::enable_shared_from_this<BlocBase> {
    Q_OBJECT
public:
    explicit BlocBase(QObject* parent = nullptr);
    ~BlocBase() override;

    // Event handlers of every bloc that have started and not yet ended.
    static int runningHandlers();

signals:
    // A new state, different from the one before, is current; read it with state().
    void stateChanged();

protected:
    // Runs one handler to its end; a bloc owned by a shared_ptr is kept alive
    // until then, so a handler never resumes on a destroyed bloc.
    static QCoro::Task<void> runHandler(std::shared_ptr<BlocBase> keepAlive,
                                        QCoro::Task<void> handler);
};
