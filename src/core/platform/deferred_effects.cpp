/*
 * Keeps a per-thread pointer to the list that is collecting effects. defer appends an effect only
 * while a Collecting scope is alive on the calling thread.
 */
#include "core/platform/deferred_effects.h"

namespace {

// Each thread has its own pointer, so one thread's collecting never captures another thread's
// effects.
thread_local std::vector<DeferredEffects::Effect>* collecting = nullptr;

} // namespace

bool DeferredEffects::defer(Effect effect) {
    if (!collecting)
        return false;
    collecting->push_back(std::move(effect));
    return true;
}

// Saves the previous collector, so nested scopes send effects to the innermost list. The
// destructor then hands collecting back to the outer one.
DeferredEffects::Collecting::Collecting(std::vector<Effect>& into)
    : m_previous(collecting) {
    collecting = &into;
}

DeferredEffects::Collecting::~Collecting() {
    collecting = m_previous;
}
