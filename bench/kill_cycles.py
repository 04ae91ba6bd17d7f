#!/usr/bin/env python3
"""Kill -9 of the program's server while boards report prizes, many times.

usage: kill_cycles.py <server-binary> <scratch-dir> <cycles> [clients]

Each cycle starts the server on the same data (HOME=<scratch-dir>), lets
<clients> boards report prizes on keep-alive connections of their own for a
random 0.3-1.5 s, and kills the server with SIGKILL. Every prize answered 200
was acknowledged to its board; after the last cycle each one must be stored
with its amount, and the file must pass SQLite's integrity check. Prints the
counts; exits non-zero only when a cycle fails to run or a check fails.
"""
import http.client
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import threading
import time

binary, scratch, cycles = sys.argv[1], sys.argv[2], int(sys.argv[3])
clients = int(sys.argv[4]) if len(sys.argv) > 4 else 4
token = "kill-bench"
rnd = random.Random(45)
acknowledged = {}  # winId -> amount in cents
lock = threading.Lock()


def start_server():
    env = dict(os.environ, HOME=scratch, BENCH_TOKEN=token)
    server = subprocess.Popen([binary, "real", "0"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    for line in server.stderr:
        if line.startswith("ready "):
            threading.Thread(target=lambda: server.stderr.read(), daemon=True).start()
            return server, int(line.split()[1])
        if time.monotonic() > deadline:
            break
    server.kill()
    raise SystemExit("the server did not start")


def board(port, index, stop):
    source = f"127.0.0.{20 + index}"
    headers = {"Content-Type": "application/json", "Authorization": f"Bearer {token}"}
    connection = None
    while not stop.is_set():
        cents = rnd.randint(1, 99999)
        body = json.dumps({"machineId": str(20 + index), "amount": cents / 100})
        try:
            if connection is None:
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5,
                                                        source_address=(source, 0))
            connection.request("POST", "/api/v1/win", body, headers)
            response = connection.getresponse()
            answer = response.read()
            if response.status == 200:
                with lock:
                    acknowledged[int(json.loads(answer)["winId"])] = cents
        except (OSError, http.client.HTTPException, ValueError, KeyError):
            connection = None
            time.sleep(0.01)


for cycle in range(cycles):
    server, port = start_server()
    stop = threading.Event()
    threads = [threading.Thread(target=board, args=(port, i, stop)) for i in range(clients)]
    for thread in threads:
        thread.start()
    time.sleep(rnd.uniform(0.3, 1.5))
    server.send_signal(signal.SIGKILL)
    server.wait()
    stop.set()
    for thread in threads:
        thread.join()

database = [os.path.join(folder, name) for folder, _, names in os.walk(scratch)
            for name in names if name.endswith(".db")]
if not database:
    raise SystemExit("no database file")
db = sqlite3.connect(database[0])
stored = dict(db.execute("SELECT id, amountCents FROM wins"))
integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
lost = [i for i in acknowledged if i not in stored]
wrong = [i for i in acknowledged if i in stored and stored[i] != acknowledged[i]]
print(f"cycles {cycles} clients {clients} prizes acknowledged {len(acknowledged)} "
      f"stored {len(stored)} lost {len(lost)} wrong_amount {len(wrong)} integrity {integrity}")
ok = not lost and not wrong and integrity == "ok"
print(f"acknowledged prizes lost: {len(lost)} (target 0): {'met' if ok else 'missed'}")
sys.exit(0 if ok else 1)
