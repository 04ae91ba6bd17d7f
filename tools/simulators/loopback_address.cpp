/*
 * Picks 127.b.c.d with b and c from 1 to 254 and d from 2 to 254, so it never returns 127.0.0.1.
 */
#include "simulators/loopback_address.h"

#include <QRandomGenerator>

namespace LoopbackAddress {
QHostAddress random() {
    const quint32 b = QRandomGenerator::global()->bounded(1u, 255u);
    const quint32 c = QRandomGenerator::global()->bounded(1u, 255u);
    const quint32 d = QRandomGenerator::global()->bounded(2u, 255u);
    return QHostAddress((127u << 24) | (b << 16) | (c << 8) | d);
}
} // namespace LoopbackAddress
