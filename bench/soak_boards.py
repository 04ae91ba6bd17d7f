#!/usr/bin/env python3
"""Boards at their ordinary pace against the program's server, for a long time.

usage: soak_boards.py <port> <server-pid> <token> <minutes> [boards]

Board i speaks from 127.0.0.(10 + i) on one keep-alive connection of its own:
a keep-alive every second and a prize every 20 s. The server's resident
memory is read every 30 s; printed: the samples, the growth after the first
10 minutes, and the requests answered. Exits non-zero only when the server
goes or no request gets through.
"""
import http.client
import json
import sys
import threading
import time

port, pid, token, minutes = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
boards = int(sys.argv[5]) if len(sys.argv) > 5 else 30
end = time.monotonic() + minutes * 60
answered = [0] * boards
failed = [0] * boards


def board(i):
    source = f"127.0.0.{10 + i}"
    headers = {"Content-Type": "application/json", "Authorization": f"Bearer {token}"}
    connection = None
    tick = 0
    while time.monotonic() < end:
        started = time.monotonic()
        path, body = "/api/v1/keepalive", {"machineId": str(10 + i), "firmversion": "2.1"}
        if tick % 20 == i % 20:
            path, body = "/api/v1/win", {"machineId": str(10 + i), "amount": 250}
        tick += 1
        try:
            if connection is None:
                connection = http.client.HTTPConnection(
                    "127.0.0.1", port, timeout=10, source_address=(source, 0))
            connection.request("POST", path, json.dumps(body), headers)
            response = connection.getresponse()
            response.read()
            answered[i] += 1 if response.status == 200 else 0
            failed[i] += 0 if response.status == 200 else 1
        except (OSError, http.client.HTTPException):
            failed[i] += 1
            connection = None
        time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))


def rss_kb():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


threads = [threading.Thread(target=board, args=(i,), daemon=True) for i in range(boards)]
for thread in threads:
    thread.start()
samples = []
begun = time.monotonic()
while time.monotonic() < end:
    try:
        samples.append((time.monotonic() - begun, rss_kb()))
    except (OSError, RuntimeError):
        print("the server is gone", file=sys.stderr)
        sys.exit(1)
    print(f"t_min {samples[-1][0] / 60:6.1f} rss_mb {samples[-1][1] / 1024:7.1f}", flush=True)
    time.sleep(min(30, max(0.0, end - time.monotonic())))
for thread in threads:
    thread.join()
samples.append((time.monotonic() - begun, rss_kb()))
after_ten = [kb for t, kb in samples if t >= 600] or [samples[-1][1]]
growth = (samples[-1][1] - after_ten[0]) / 1024
print(f"boards {boards} answered {sum(answered)} failed {sum(failed)}")
print(f"rss_mb start {samples[0][1] / 1024:.1f} at_10_min {after_ten[0] / 1024:.1f} "
      f"end {samples[-1][1] / 1024:.1f} growth_after_10_min {growth:.1f} "
      f"(target < 5 MB: {'met' if growth < 5 else 'missed'})")
sys.exit(0 if sum(answered) > 0 else 1)
