#!/usr/bin/env python3
"""Keeping pace with typing: how late the newest result comes, and how much memory the server
holds, while an editor sends the whole text of a large document on every change.

Default configuration, a 5 MB document of plain prose, 10 changes a second for 10 s (each change
alters one word). Reported per server executable:
  - one analysis: a didChange written to its publishDiagnostics read, with nothing else queued
    (median of five, after two that warm up; the reference for the lag);
  - lag: the last change written to the publication of its version read;
  - publications: how many of the 100 versions typed were analysed and published;
  - peak memory: the server's peak resident set (VmHWM from /proc/<pid>/status), after the
    single analyses and after the typing.

Goal: the newest result within one analysis time of the last change, memory flat.
Usage: bench/lsp_pace.py [quillmark-lsp ...]   (default: build/lsp/quillmark-lsp)
"""

import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_roundtrip import plain_document, read_message  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lsp", "tests", "e2e"))
from lsp_client import frame  # noqa: E402

SIZE = 5_000_000
RATE = 10  # changes a second
SECONDS = 10
URI = "file:///bench/large.md"
# The version stands last in every publication the server writes.
VERSION_AT_END = re.compile(rb'"version":(-?\d+)\}\}$')


def status_kb(pid: int, field: str) -> int:
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Session:
    def __init__(self, binary: str):
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.published = []  # (time read, version)
        self.arrived = threading.Condition()

    def send(self, message: dict):
        self.proc.stdin.write(frame(json.dumps(message).encode()))
        self.proc.stdin.flush()

    def read_publications(self):
        while True:
            try:
                body = read_message(self.proc.stdout)
            except EOFError:
                return
            found = VERSION_AT_END.search(body[-40:]) if b"publishDiagnostics" in body[:120] else None
            if found:
                with self.arrived:
                    self.published.append((time.perf_counter(), int(found.group(1))))
                    self.arrived.notify_all()

    def wait_for(self, version: int, timeout: float = 600) -> float:
        """The time the publication of `version` was read."""
        deadline = time.perf_counter() + timeout
        with self.arrived:
            while True:
                for when, published in self.published:
                    if published == version:
                        return when
                left = deadline - time.perf_counter()
                if left <= 0:
                    raise TimeoutError("no publication of version %d" % version)
                self.arrived.wait(left)


def measure(binary: str) -> dict:
    text = plain_document(SIZE)
    session = Session(binary)
    session.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    read_message(session.proc.stdout)
    session.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    threading.Thread(target=session.read_publications, daemon=True).start()

    session.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                  "params": {"textDocument": {"uri": URI, "languageId": "markdown", "version": 1, "text": text}}})
    session.wait_for(1)

    def change(version: int):
        edited = text.replace("Tuesday", ["Monday", "Friday"][version % 2] + " " + str(version), 1)
        session.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                      "params": {"textDocument": {"uri": URI, "version": version}, "contentChanges": [{"text": edited}]}})

    single = []
    for version in range(2, 9):
        start = time.perf_counter()
        change(version)
        single.append(session.wait_for(version) - start)
    analysis = sorted(single[2:])[2]  # the first ones warm up the allocator
    before = len(session.published)
    settled_mb = status_kb(session.proc.pid, "VmHWM") / 1024

    changes = RATE * SECONDS
    begin = time.perf_counter()
    for k in range(changes):
        time.sleep(max(0.0, begin + k / RATE - time.perf_counter()))
        change(k + 9)
    last_sent = time.perf_counter()
    lag = session.wait_for(changes + 8) - last_sent
    peak_mb = status_kb(session.proc.pid, "VmHWM") / 1024
    publications = len(session.published) - before

    session.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    session.send({"jsonrpc": "2.0", "method": "exit"})
    session.proc.wait(timeout=600)
    return {"analysis": analysis, "lag": lag, "publications": publications, "versions": changes, "settled_mb": settled_mb,
            "peak_mb": peak_mb}


def main():
    binaries = sys.argv[1:] or [os.path.join("build", "lsp", "quillmark-lsp")]
    print("quillmark-lsp keeping pace: default configuration, %.0f MB document, %d changes/s for %d s"
          % (SIZE / 1e6, RATE, SECONDS))
    for binary in binaries:
        r = measure(binary)
        print("%s\n  one analysis %.2f s; newest result %.2f s after the last change (%.1f analyses); "
              "%d of %d versions published;\n  peak memory %.0f MB after the single analyses, %.0f MB after the typing"
              % (binary, r["analysis"], r["lag"], r["lag"] / r["analysis"], r["publications"], r["versions"],
                 r["settled_mb"], r["peak_mb"]))


if __name__ == "__main__":
    main()
