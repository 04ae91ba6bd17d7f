// Not built: every co_await below has a braced argument the check must name.
QCoro::Task<void> braced() {
    co_await send(Credit{1, 2});
    co_await readTickets({start, end, std::nullopt});
    auto sent = co_await send(1'000, std::vector<int>{1});
    co_await send(
        Credit{.amount = 1});
    if (!co_await send(QString("}"), Credit{}))
        co_return;
}
