#!/usr/bin/env python3
"""Protocol round-trip benchmark for quillmark-lsp.

Measures, against the built executable over its standard input and output:
  - start-up: process start to the initialize answer (median of several starts);
  - edit round trip: didChange written to publishDiagnostics read in full, for 10 KB, 100 KB and
    1 MB documents (median over many edits, each edit changing one word), for a document dense
    with findings and for plain prose with few;
  - resident memory with ten 100 KB documents open (VmRSS from /proc/<pid>/status).

Targets: start under 30 ms, 100 KB round trip under 5 ms, RSS under 30 MB.
Usage: bench/lsp_roundtrip.py [path to quillmark-lsp]   (default: build/lsp/quillmark-lsp)
"""

import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lsp", "tests", "e2e"))
from lsp_client import LspProcess, frame  # noqa: E402

SENTENCES = [
    "The team reviewed the draft on Tuesday and sent three comments back.",
    "We leverage synergy to deliver a seamless experience for every user.",
    "Each section starts with a short summary, then the details follow.",
    "It is worth noting that the results were, in fact, quite robust.",
    "Sales grew by 12% last quarter, according to the finance report.",
    "Moreover, the new process cuts review time, and it also reduces errors.",
    "Click here to learn more about our world-class, cutting-edge platform!",
    "The parser reads one line at a time and keeps no state between calls.",
]


def document(size: int, seed: int = 0) -> str:
    parts, total, i = [], 0, seed
    while total < size:
        paragraph = " ".join(SENTENCES[(i + k) % len(SENTENCES)] for k in range(4)) + "\n\n"
        if i % 9 == 0:
            paragraph = "## Section %d\n\n" % i + paragraph
        parts.append(paragraph)
        total += len(paragraph)
        i += 1
    return "".join(parts)[:size]


PLAIN = [
    "The team reviewed the draft on Tuesday and sent three comments back.",
    "Each section starts with a short summary, then the details follow.",
    "The parser reads one line at a time and keeps no state between calls.",
    "Tests run on every commit, and the build stays green most days.",
]


def plain_document(size: int) -> str:
    """Ordinary prose with few findings."""
    parts, total, i = [], 0, 0
    while total < size:
        paragraph = " ".join(PLAIN[(i + k) % len(PLAIN)] for k in range(3)) + "\n\n"
        parts.append(paragraph)
        total += len(paragraph)
        i += 1
    return "".join(parts)[:size]


def initialize(server: LspProcess):
    server.call("initialize", {"processId": None, "capabilities": {}, "rootUri": None})
    server.notify("initialized", {})


def startup_ms(binary: str, runs: int = 15) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        server = LspProcess(binary)
        server.call("initialize", {"processId": None, "capabilities": {}, "rootUri": None})
        times.append((time.perf_counter() - start) * 1000)
        server.notify("exit")
        server.exit_code()
        server.close()
    return statistics.median(times)


def read_message(stream) -> bytes:
    """One framed message body, read synchronously (no reader thread, no JSON parsing)."""
    length = None
    while True:
        line = stream.readline()
        if not line:
            raise EOFError("the server closed its output")
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b":")
        if name.lower() == b"content-length":
            length = int(value)
    return stream.read(length)


def round_trip_ms(binary: str, size: int, edits: int, plain: bool) -> tuple:
    """Median time from writing a didChange to having read the whole publishDiagnostics."""
    proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    send = lambda message: (proc.stdin.write(frame(json.dumps(message).encode())), proc.stdin.flush())
    send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    read_message(proc.stdout)
    uri = "file:///bench/doc.md"
    text = plain_document(size) if plain else document(size)
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "markdown", "version": 1, "text": text}}})
    read_message(proc.stdout)
    times = []
    last = b""
    for version in range(2, edits + 2):
        # Change one word so every edit is a different text of the same size.
        edited = text.replace("Tuesday", ["Monday", "Friday"][version % 2] + "!", 1)
        body = frame(json.dumps({
            "jsonrpc": "2.0",
            "method": "textDocument/didChange",
            "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": edited}]},
        }).encode())
        start = time.perf_counter()
        proc.stdin.write(body)
        proc.stdin.flush()
        last = read_message(proc.stdout)
        times.append((time.perf_counter() - start) * 1000)
    findings = len(json.loads(last)["params"]["diagnostics"])
    proc.stdin.close()
    proc.wait()
    return statistics.median(times), findings


def rss_mb(pid: int) -> float:
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "lsp", "quillmark-lsp")
    print("quillmark-lsp protocol benchmark: %s" % binary)
    print("start to initialize answer: %.1f ms (median of 15; target < 30 ms)" % startup_ms(binary))

    for plain in (False, True):
        kind = "plain prose" if plain else "dense findings"
        for size, edits, label in [(10_000, 200, "10 KB"), (100_000, 100, "100 KB"), (1_000_000, 20, "1 MB")]:
            median, findings = round_trip_ms(binary, size, edits, plain)
            target = " (target < 5 ms)" if size == 100_000 else ""
            print("didChange -> publishDiagnostics, %-14s %-6s: %7.2f ms median of %3d edits, %5d diagnostics%s"
                  % (kind + ",", label, median, edits, findings, target))

    server = LspProcess(binary)
    initialize(server)
    for i in range(10):
        uri = "file:///bench/open-%d.md" % i
        server.open(uri, document(100_000, seed=i))
        server.next_publish(uri)
    print("resident memory, ten 100 KB documents open: %.1f MB (target < 30 MB)" % rss_mb(server.proc.pid))
    server.notify("exit")
    server.exit_code()
    server.close()


if __name__ == "__main__":
    main()
