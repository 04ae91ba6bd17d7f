// Not built: nothing below may be named by the check.
QCoro::Task<void> named() {
    // Braces inside a lambda body or capture belong to the lambda, not to the awaited call's own
    // argument list.
    co_await OffThread::run([=] { return Credit{1}; });
    co_await OffThread::run([work = std::move(work)]() mutable { return work(Credit{}); });
    co_await OffThread::run([]() -> QString { return {}; });
    co_await OffThread::run([](int a) noexcept { return a; });
    Credit credit{1, 2};
    co_await send(std::move(credit));
    // co_await send(Credit{1});
    const char* text = "co_await send(Credit{1})";
    co_await ResumedByEvent{future};
    // Credit{2} initialises a second declared variable, so it is not an argument of the awaited
    // call.
    auto sent = co_await send(credit), other = Credit{2};
    co_await send(credit); Credit{3};
    for (const Credit& each : co_await list()) { use(Credit{each}); }
}
