#!/usr/bin/env python3
"""Hostile peers against the program's server (run by run_hostile_http_bench.sh).

  hostile_http_bench.py PORT SERVER_PID DATA_DIR TOKEN

1. Slow connections: 40 connections from each of 14 addresses (127.0.0.50
   on) that trickle a request head (reconnecting when closed), while a new
   board at an address the server has never seen (127.0.0.200) reports 280
   prizes, one every 100 ms: at least 99% must be answered 200.
2. Malformed requests: 100 000 bad requests (bad JSON, wrong types, absurd
   amounts, control characters, wrong tokens, varying headers) on keep-alive
   connections from 127.0.0.3: the database may grow by less than 2 MB and
   the process by less than 10 MB.
"""
import os
import random
import selectors
import socket
import sys
import threading
import time

port, pid, data_dir, token = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
SLOW_ADDRESSES = int(os.environ.get("BENCH_SLOW_ADDRESSES", "14"))
SLOW = int(os.environ.get("BENCH_SLOW_CONNECTIONS", "40"))  # per address
PRIZES = int(os.environ.get("BENCH_PRIZES", "280"))
MALFORMED = int(os.environ.get("BENCH_MALFORMED", "100000"))


def rss_kb():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def db_bytes():
    # os.walk, not glob: the data directory lies under hidden ones (.local/share).
    return sum(os.path.getsize(os.path.join(root, name))
               for root, _, names in os.walk(data_dir)
               for name in names if name.startswith("veltranapos.db"))


def request(path, body, auth=None, extra=b""):
    auth = auth if auth is not None else b"Bearer " + token.encode()
    return (b"POST " + path + b" HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth +
            b"\r\nContent-Type: application/json\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\n" + extra + b"\r\n" + body)


class AnswerReader:
    """Reads answers off one connection. Answers to pipelined requests arrive
    together, so what is read past one answer is kept for the next."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            return False
        self.buffer += chunk
        return True

    def read(self):
        """(status, body) of the next answer, (None, b"") when the connection closed first."""
        while b"\r\n\r\n" not in self.buffer:
            if not self._fill():
                return None, b""
        head, _, rest = self.buffer.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        self.buffer = rest
        while len(self.buffer) < length:
            if not self._fill():
                return None, b""
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return int(head[9:12]), body


def read_answer(sock):
    return AnswerReader(sock).read()


def slow_attack(stop):
    sel = selectors.DefaultSelector()
    open_count = [0]

    def connect(source):
        s = socket.socket()
        s.setblocking(False)
        s.bind((source, 0))
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_READ, source)
        open_count[0] += 1
        return s

    socks = [connect(f"127.0.0.{50 + a}") for a in range(SLOW_ADDRESSES) for _ in range(SLOW)]
    last_trickle = 0.0
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.2):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:  # closed: come back at once
                source = key.data
                sel.unregister(s)
                s.close()
                socks.remove(s)
                socks.append(connect(source))
        if time.time() - last_trickle > 1.0:
            last_trickle = time.time()
            for s in socks:
                try:
                    s.send(b"POST /api/v1/win HTTP/1.1\r\nX-Slow: 1\r\n")
                except OSError:
                    pass
    for s in socks:
        s.close()
    return open_count[0]


def board(results):
    for _ in range(PRIZES):
        body = b'{"machineId":"200","amount":25.5}'
        started = time.time()
        status = None
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=("127.0.0.200", 0))
            s.sendall(request(b"/api/v1/win", body, extra=b"Connection: close\r\n"))
            status, _ = read_answer(s)
            s.close()
        except OSError:
            pass
        results.append((status, time.time() - started))
        time.sleep(0.1)


def malformed_requests():
    rnd = random.Random(32)
    bodies = [
        lambda i: b'{"machineId":"7","amount":' + str(i).encode(),  # cut JSON
        lambda i: b'{"machineId":7,"amount":5}',
        lambda i: b'{"machineId":"\\n\\r\\t' + str(i).encode() + b'","amount":5}',
        lambda i: b'{"machineId":"7","amount":1e308}',
        lambda i: b'{"machineId":"7","amount":0.00' + str(i % 9 + 1).encode() + b'}',
        lambda i: b'{"machineId":"7","amount":"' + str(i).encode() + b'"}',
        lambda i: bytes(rnd.getrandbits(8) for _ in range(40)),
        lambda i: b'[' * (i % 50 + 1),
    ]
    i = 0
    while True:
        kind = i % (len(bodies) + 1)
        extra = b"X-Fuzz-" + str(i % 97).encode() + b": " + str(rnd.getrandbits(40)).encode() + b"\r\n"
        if kind == len(bodies):
            yield request(b"/api/v1/win", b'{"machineId":"7","amount":5}', auth=b"Bearer wrong" + str(i).encode(), extra=extra)
        else:
            path = rnd.choice([b"/api/v1/win", b"/api/v1/credit-ack", b"/api/v1/keepalive"])
            yield request(path, bodies[kind](i), extra=extra)
        i += 1


def flood():
    gen = malformed_requests()
    sent = 0
    statuses = {}
    def new_conn():
        s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=("127.0.0.3", 0))
        return s, AnswerReader(s)

    conns = [new_conn() for _ in range(8)]
    while sent < MALFORMED:
        for idx in range(len(conns)):
            batch = [next(gen) for _ in range(min(50, MALFORMED - sent))]
            if not batch:
                break
            s, reader = conns[idx]
            try:
                s.sendall(b"".join(batch))
                for _ in batch:
                    status, _ = reader.read()
                    if status is None:
                        raise OSError("closed")
                    statuses[status] = statuses.get(status, 0) + 1
            except OSError:
                s.close()
                conns[idx] = new_conn()
            sent += len(batch)
            if sent >= MALFORMED:
                break
    for s, _ in conns:
        s.close()
    return statuses


def slow_connections_and_a_board():
    stop = threading.Event()
    results = []
    attack_result = []
    attacker = threading.Thread(target=lambda: attack_result.append(slow_attack(stop)))
    attacker.start()
    time.sleep(2.0)
    board(results)
    stop.set()
    attacker.join()
    answered = [r for r in results if r[0] == 200]
    quick = [r for r in answered if r[1] < 1.0]
    slowest = max((r[1] for r in results), default=0)
    share = len(answered) / len(results) if results else 0
    print(f"slow connections: {SLOW} from each of {SLOW_ADDRESSES} addresses "
          f"({attack_result[0]} connections opened in all)")
    print(f"  new board's prizes answered 200: {len(answered)} of {len(results)} "
          f"({share:.1%}), {len(quick)} within 1 s, slowest {slowest * 1000:.0f} ms")
    print(f"  target (>= 99% answered): {'met' if share >= 0.99 else 'missed'}")


# 1. slow connections and a board (BENCH_SLOW_CONNECTIONS=0 leaves it out)
if SLOW > 0 and SLOW_ADDRESSES > 0:
    slow_connections_and_a_board()

# 2. malformed flood
time.sleep(2)
db_before, rss_before = db_bytes(), rss_kb()
started = time.time()
statuses = flood()
time.sleep(2)  # the log queue is written
db_after, rss_after = db_bytes(), rss_kb()
print(f"malformed requests: {MALFORMED} in {time.time() - started:.1f} s, answers {dict(sorted(statuses.items()))}")
print(f"  database {db_before / 1e6:.2f} -> {db_after / 1e6:.2f} MB (growth {(db_after - db_before) / 1e6:.2f} MB, target < 2 MB): "
      f"{'met' if db_after - db_before < 2e6 else 'missed'}")
print(f"  process RSS {rss_before / 1024:.1f} -> {rss_after / 1024:.1f} MB (growth {(rss_after - rss_before) / 1024:.1f} MB, target < 10 MB): "
      f"{'met' if rss_after - rss_before < 10 * 1024 else 'missed'}")
