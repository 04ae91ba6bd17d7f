#pragma once

#include <functional>
#include <vector>

// Side effects of work that runs off the event loop inside a transaction (log
// records, change notices): kept while the work runs and carried out on the
// event loop once its commit is done, so that nobody hears of a change that
// may still be undone, and objects of the event loop are touched only there.
class DeferredEffects {
public:
    using Effect = std::function<void()>;

    // True when the effect was kept for later (the calling thread is
    // collecting): the caller then does nothing now.
    static bool defer(Effect effect);

    // While alive, the calling thread's effects go into `into`.
    class Collecting {
    public:
        explicit Collecting(std::vector<Effect>& into);
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;
        ~Collecting();

    private:
        std::vector<Effect>* m_previous;
    };
};
