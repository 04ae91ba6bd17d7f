#pragma once

#include "core/bloc/bloc_base.h"
#include "core/platform/async.h"

#include <QCoro/QCoroTask>
#include <utility>

// Event/state machine: screens add() events and redraw from state() on each
// stateChanged. State is a std::variant of structs with operator==.
// Each event's handler starts at once as a coroutine: events are handled
// concurrently, not queued, and their states interleave in emission order.
// A state equal to the current one is not delivered again.
// A handler keeps its bloc alive until it ends (the program's blocs live until
// exit anyway).
template <typename Event, typename State> class Bloc : public BlocBase {
public:
    const State& state() const { return m_state; }

    // The current state as alternative S, or null when it is another one.
    template <typename S> const S* stateAs() const { return std::get_if<S>(&m_state); }

    void add(Event event) {
        Async::fireAndForget(runHandler(weak_from_this().lock(), onEvent(std::move(event))));
    }

protected:
    explicit Bloc(State initial, QObject* parent = nullptr)
        : BlocBase(parent)
        , m_state(std::move(initial)) {}

    // Catches its own failures; an escaped one reaches the diagnostics hook.
    virtual QCoro::Task<void> onEvent(Event event) = 0;

    void emitState(State next) {
        if (next == m_state)
            return;
        m_state = std::move(next);
        emit stateChanged();
    }

private:
    State m_state;
};
