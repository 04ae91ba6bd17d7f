// A load client for the machine-facing server that, unlike wrk, can spread
// its connections over many source addresses (127.0.0.x on the loopback):
// the server limits connections per address, so a load from one address
// measures its refusals, not its throughput.
//
//   http_load_client <port> <connections> <addresses> <seconds> <path> <body file> [token]
//
// Connection i comes from 127.0.0.(10 + i % addresses); each keeps one request
// in flight on its own keep-alive connection, and is opened again (counted as
// an error) when the server closes it. "%ID%" in the body becomes the last
// number of the connection's address, so that each address reports as a
// board of its own, as boards do. Prints one line:
//   requests <n> rps <r> p50_ms <a> p99_ms <b> errors <e> non2xx <x>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One keep-alive connection with at most one request in flight. `request` is the whole HTTP text,
// built once per connection. `sent` counts how many of its bytes are already written. `received`
// holds bytes until answerLength finds a whole answer. `started` is when the current request
// began, and it is reset on every reopen and after every answer.
struct Connection {
    int fd = -1;
    in_addr_t source = 0;
    std::string request;
    std::string received;
    std::size_t sent = 0;
    Clock::time_point started;
};

// `requests` counts complete answers of any status, and `non2xx` counts those outside 200–299.
// `errors` counts reopens only, and each answer adds one entry to `latenciesMs`.
struct Totals {
    long requests = 0;
    long errors = 0;
    long non2xx = 0;
    std::vector<double> latenciesMs;
};

// Returns a non-blocking socket that is bound to `source` (network byte order) and is connecting
// to the loopback port, or -1 if the socket, bind or connect call fails. The connect normally
// returns EINPROGRESS, so the outcome arrives through epoll as EPOLLOUT or EPOLLERR/EPOLLHUP.
int openConnection(in_addr_t source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    // Turns off Nagle's algorithm, so a small request is sent at once instead of waiting for an
    // acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    // Binding before connecting fixes the source address; `from.sin_port` is zero, so the kernel
    // picks the local port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// Length of the first whole answer in the buffer, or 0 while it is incomplete.
std::size_t answerLength(const std::string& buffer, int* status) {
    const std::size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    std::size_t bodyLength = 0;
    // The scan starts after the status line and reads each header line up to the blank line. A
    // missing Content-Length leaves the body length at 0.
    std::size_t line = buffer.find("\r\n") + 2;
    while (line < headEnd) {
        const std::size_t end = buffer.find("\r\n", line);
        if (strncasecmp(buffer.c_str() + line, "content-length:", 15) == 0)
            bodyLength = std::strtoul(buffer.c_str() + line + 15, nullptr, 10);
        line = end + 2;
    }
    // Example: the blank line at offset 100 and "Content-Length: 27" give a total of 131; a buffer
    // of 130 bytes returns 0 and waits for more.
    const std::size_t total = headEnd + 4 + bodyLength;
    if (buffer.size() < total)
        return 0;
    *status = std::atoi(buffer.c_str() + 9);
    // The status was read from offset 9, just past "HTTP/1.1 ", so "HTTP/1.1 200 OK" yields 200.
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: http_load_client <port> <connections> <addresses> <seconds> "
                             "<path> <body file> [token]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int connections = std::atoi(argv[2]);
    // At least 1, so `i % addresses` below never divides by zero.
    const int addresses = std::max(1, std::atoi(argv[3]));
    const double seconds = std::atof(argv[4]);
    const std::string path = argv[5];
    std::ifstream bodyFile(argv[6]);
    std::stringstream bodyText;
    bodyText << bodyFile.rdbuf();
    std::string body = bodyText.str();
    // Trailing line ends of the file are dropped, so Content-Length counts only the body text.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    const std::string token = argc > 7 ? argv[7] : "";
    // Each "%ID%" is replaced with the host number, and Content-Length is computed after the
    // replacement.
    auto requestFrom = [&](unsigned host) {
        std::string text = body;
        for (std::size_t at = text.find("%ID%"); at != std::string::npos; at = text.find("%ID%"))
            text.replace(at, 4, std::to_string(host));
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
               "\r\n\r\n" + text;
    };

    // A single epoll set serves every connection; each event's `data.u64` carries the connection's
    // index in `pool`.
    const int epoll = epoll_create1(0);
    std::vector<Connection> pool(static_cast<std::size_t>(connections));
    // Opens the connection again and clears its partial state and latency clock. It waits for both
    // read and write, so the first send happens once the connect completes. It returns false if no
    // socket could be opened.
    auto start = [&](std::size_t index) {
        Connection& c = pool[index];
        c.fd = openConnection(c.source, port);
        c.received.clear();
        c.sent = 0;
        c.started = Clock::now();
        if (c.fd < 0)
            return false;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT;
        event.data.u64 = index;
        epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event);
        return true;
    };
    // With 4 addresses, connections 0..7 come from hosts 10, 11, 12, 13, 10, 11, 12, 13. Any
    // failure here ends the run with status 1.
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const unsigned host = 10u + static_cast<unsigned>(i) % addresses;
        pool[i].source = htonl((127u << 24) | host);
        pool[i].request = requestFrom(host);
        if (!start(i)) {
            std::fprintf(stderr, "cannot connect from 127.0.0.%zu\n", 10 + i % addresses);
            return 1;
        }
    }

    Totals totals;
    totals.latenciesMs.reserve(1 << 20);
    // Counts an error, drops the socket and starts the request over from byte 0, so the lost
    // request's latency is never recorded.
    auto reopen = [&](std::size_t index) {
        ++totals.errors;
        epoll_ctl(epoll, EPOLL_CTL_DEL, pool[index].fd, nullptr);
        close(pool[index].fd);
        start(index);
    };
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(static_cast<long>(seconds * 1e6));
    std::vector<epoll_event> events(static_cast<std::size_t>(connections));
    char buffer[65536];
    while (Clock::now() < deadline) {
        // The 100 ms timeout lets the deadline be checked even when nothing is ready.
        const int ready = epoll_wait(epoll, events.data(), connections, 100);
        for (int e = 0; e < ready; ++e) {
            const std::size_t index = events[static_cast<std::size_t>(e)].data.u64;
            Connection& c = pool[index];
            if (events[static_cast<std::size_t>(e)].events & (EPOLLERR | EPOLLHUP)) {
                reopen(index);
                continue;
            }
            const std::string& request = c.request;
            // Writes only while part of the request remains and the socket is writable. A partial
            // send continues on the next EPOLLOUT.
            if (c.sent < request.size() &&
                (events[static_cast<std::size_t>(e)].events & EPOLLOUT)) {
                const ssize_t n =
                    send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0)
                    c.sent += static_cast<std::size_t>(n);
                else if (errno != EAGAIN) {
                    reopen(index);
                    continue;
                }
                // Once the request is fully sent, the connection waits only for reads. A
                // level-triggered EPOLLOUT would otherwise wake the loop on every turn.
                if (c.sent == request.size()) {
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.u64 = index;
                    epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
                }
            }
            if (!(events[static_cast<std::size_t>(e)].events & EPOLLIN))
                continue;
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            // A recv of 0 means the server closed the connection. It counts as an error, and the
            // connection is reopened.
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN)
                    continue;
                reopen(index);
                continue;
            }
            c.received.append(buffer, static_cast<std::size_t>(n));
            int status = 0;
            const std::size_t length = answerLength(c.received, &status);
            if (length == 0)
                continue;
            // Only the parsed answer is removed, and any bytes after it stay for the next answer.
            c.received.erase(0, length);
            ++totals.requests;
            if (status < 200 || status >= 300)
                ++totals.non2xx;
            totals.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - c.started).count());
            // Arms the next request on the same connection: its latency clock restarts and write
            // interest returns.
            c.sent = 0;
            c.started = Clock::now();
            epoll_event event{};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.u64 = index;
            epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
        }
    }
    // The index is p times the count, capped at the last entry. With 1000 latencies, p99 reads
    // index 990; with no latencies, the result is 0.
    std::sort(totals.latenciesMs.begin(), totals.latenciesMs.end());
    auto percentile = [&](double p) {
        if (totals.latenciesMs.empty())
            return 0.0;
        return totals
            .latenciesMs[std::min(totals.latenciesMs.size() - 1,
                                  static_cast<std::size_t>(p * totals.latenciesMs.size()))];
    };
    // rps divides by the requested seconds, not by the time actually measured.
    std::printf("requests %ld rps %.1f p50_ms %.2f p99_ms %.2f errors %ld non2xx %ld\n",
                totals.requests, totals.requests / seconds, percentile(0.5), percentile(0.99),
                totals.errors, totals.non2xx);
    return 0;
}
