#include "core/bloc/bloc_base.h"

namespace {
int running = 0;
} // namespace

BlocBase::BlocBase(QObject* parent)
    : QObject(parent) {}

BlocBase::~BlocBase() = default;

int BlocBase::runningHandlers() {
    return running;
}

// The bloc pointer lives in the coroutine frame until the handler ends.
QCoro::Task<void> BlocBase::runHandler(std::shared_ptr<BlocBase> /*keepAlive*/,
                                       QCoro::Task<void> handler) {
    struct Count {
        Count() { ++running; }
        ~Count() { --running; }
    } count;
    co_await std::move(handler);
}
