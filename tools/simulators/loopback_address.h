#pragma once

#include <QHostAddress>

// A loopback address of its own (127.0.0.N) for each simulated peer, so
// several boards can listen on port 8080 at once and tests can run in parallel.
namespace LoopbackAddress {
QHostAddress random();
}
