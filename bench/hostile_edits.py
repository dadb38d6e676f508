#!/usr/bin/env python3
"""Time per edit and peak memory of quillmark-lsp under configurations built to be expensive.

Each case is a vorne-style.yml and a document. One session per case and server executable:
initialize (rootUri a fresh temporary directory holding the configuration), initialized,
didOpen of the document, its publishDiagnostics read in full, shutdown, exit. Reported: whether
the configuration loaded (or the error the server logged), the seconds from didOpen to the
diagnostics (wall time: rough on a shared machine), the process's peak resident memory
(VmHWM), the diagnostics and the warnings shown. A session that takes longer than --timeout
is stopped and reported as such.

Cases, each of a kind that once cost far more than its counted work:
  alternatives     patterns of many one-character alternatives before a rare character
  pairs            two such groups in a row (every pair tried at every start by a backtracker)
  captures         capture groups that add no state, with a branch running to the end
  scratch          the most states a pattern may have, with capture groups (memory)
  classes-zh/-ru   large character classes over Chinese or Russian text
  distinct-classes many distinct classes (the time to load the configuration)
  long-pattern     a pattern that is mostly a comment, matching at every character
  banned-*         `banned_headings` repeated up to the resolved-entry bound, or 9,900 distinct
                   ones, over documents of heading lines (every entry against every heading)
  *-repeated       template phrases and forbidden patterns repeated up to that bound
  load-*           configurations near the list bounds over a 30-byte document: the load, then
                   a reload (the configuration file reported changed) whose time is shown too,
                   and the memory resident at the end
  terms-by-term    a broad-term list with one term too short to index, among 490,000
  cadence-2M       2,000,000 distinct cadence starts
Each comes as written against the old limits ("wide", often refused now) and within the
current ones ("fit"), over documents of 100 KB to 5 MB.

Usage: bench/hostile_edits.py [--cases a,b] [--timeout S] [NAME=]quillmark-lsp ...
"""

import argparse
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
from instructions import DEFAULT_CORPUS, corpus_text, markdown_of_size  # noqa: E402
from lsp_roundtrip import read_message  # noqa: E402

sys.path.insert(0, os.path.join(BENCH_DIR, "..", "lsp", "tests", "e2e"))
from lsp_client import message  # noqa: E402


def script_text(first: int, span: int, size: int) -> str:
    rng = random.Random(12345)
    words = []
    length = 0
    while length < size:
        word = "".join(chr(first + rng.randrange(span)) for _ in range(rng.randrange(2, 8)))
        words.append(word)
        length += len(word.encode()) + 1
    return " ".join(words)


def forbidden(pattern: str, count: int) -> str:
    lines = ["profile_defaults:", "  forbidden_patterns:"]
    lines += ["    - '%s(?#%d)'" % (pattern, i) for i in range(count)]
    return "\n".join(lines) + "\n"


def class_of(items: int, first: int = 0x9000) -> str:
    return "[" + "".join("\\x{%X}" % (first + 7 * i) for i in range(items)) + "]"


def distinct_classes(patterns: int, per_pattern: int) -> str:
    lines = ["profile_defaults:", "  forbidden_patterns:"]
    n = 0x10000
    for _ in range(patterns):
        lines.append("    - '" + "".join("[^\\x{%X}]" % (n + i) for i in range(per_pattern)) + "'")
        n += per_pattern
    return "\n".join(lines) + "\n"


def heading_lines(size: int) -> str:
    """Heading lines of one letter each ("# a"), about a quarter of their bytes a line."""
    lines = []
    length = 0
    while length < size:
        lines.append("# " + chr(ord("a") + len(lines) % 25))
        length += 4
    return "\n".join(lines) + "\n"


def random_words(count: int, length: int) -> list:
    rng = random.Random(12345)
    return ["".join(chr(ord("a") + rng.randrange(26)) for _ in range(length)) for _ in range(count)]


def repeated_list(key: str, entry: str, count: int) -> str:
    return "profile_defaults:\n  %s: [%s]\n" % (key, ", ".join([entry] * count))


def extends_chain(profiles: int, per_profile: int, key: str, width: int = 0) -> str:
    """A chain of profiles, each adding `per_profile` distinct entries (padded to `width` bytes)
    to all it inherits: the resolved profiles hold per_profile * profiles^2 / 2 entries."""
    lines = ["profiles:"]
    for i in range(profiles):
        lines.append("  - name: p%d" % i)
        if i:
            lines.append("    extends: p%d" % (i - 1))
        entries = ("h%d" % (i * per_profile + k) for k in range(per_profile))
        lines.append("    rules:")
        lines.append("      %s: [%s]" % (key, ", ".join(e + "x" * max(0, width - len(e)) for e in entries)))
    return "\n".join(lines) + "\n"


def cases(book):
    """name -> (configuration, document)"""
    dots = lambda n: "(?:" + "|".join(["."] * n) + ")"  # noqa: E731
    return {
        "alternatives-wide": (forbidden(dots(3300) + "[\\x7F\\x01]", 10), book(100 << 10)),
        "alternatives-fit-100K": (forbidden(dots(240) + "[\\x7F\\x01]", 100), book(100 << 10)),
        "alternatives-fit-1M": (forbidden(dots(240) + "[\\x7F\\x01]", 100), book(1 << 20)),
        "alternatives-fit-5M": (forbidden(dots(240) + "[\\x7F\\x01]", 100), book(5 << 20)),
        "pairs-wide": (forbidden(dots(1600) + dots(1600) + "[\\x7F\\x01]", 1), book(10 << 10)),
        "pairs-fit": (forbidden(dots(120) + dots(120) + "[\\x7F\\x01]", 100), book(1 << 20)),
        "captures-wide": (forbidden(".\\x7F" + "(){0}" * 7200 + "|(?s).*\\x7F", 30), book(1 << 20)),
        "captures-fit": (forbidden(".\\x7F" + "(){0}" * 80 + "|(?s).*\\x7F", 30), book(1 << 20)),
        "scratch-wide": (forbidden("\\x7F" + "(){0}" * 7000 + ".{9990}|(?s).*\\x7F", 1), book(1 << 20)),
        "scratch-fit": (forbidden("\\x7F" + "(){0}" * 60 + "|.{9900}|(?s).*\\x7F", 100), book(1 << 20)),
        "classes-wide-zh": (forbidden(class_of(12000, 0x3400), 100), script_text(0x4E00, 0x5000, 1 << 20)),
        "classes-fit-zh": (forbidden(class_of(60) + "{2}", 100), script_text(0x4E00, 0x5000, 1 << 20)),
        "classes-fit-ru": (forbidden(class_of(60) + "{2}", 100), script_text(0x0430, 0x20, 1 << 20)),
        "distinct-classes-wide": (distinct_classes(30, 9990), book(4 << 10)),
        "distinct-classes-fit": (distinct_classes(1250, 40), book(4 << 10)),
        "long-pattern-wide": ("profile_defaults:\n  forbidden_patterns: ['(?#%s)']\n" % ("c" * (1 << 20)),
                              book(1000)),
        "long-pattern-fit": ("profile_defaults:\n  forbidden_patterns: ['(?#%s)']\n" % ("c" * 500), book(1 << 20)),
        "long-pattern-short": ("profile_defaults:\n  forbidden_patterns: ['(?#c)']\n", book(1 << 20)),
        "banned-repeated-4M": (repeated_list("banned_headings", "zq", 4_000_000), heading_lines(10 << 10)),
        "banned-repeated-100K": (repeated_list("banned_headings", "zq", 100_000), heading_lines(100 << 10)),
        "templates-repeated": (repeated_list("template_phrases", "zq", 3_990_000), book(10 << 10)),
        "forbidden-repeated": (repeated_list("forbidden_patterns", "zq", 3_990_000), book(10 << 10)),
        "banned-distinct": ("profile_defaults:\n  banned_headings: [%s]\n" % ", ".join(
            "zq%d" % i for i in range(9_900)), heading_lines(1 << 20)),
        "terms-by-term": ("profile_defaults:\n  broad_terms: [ab, %s]\n" % ", ".join(random_words(490_000, 7)),
                          book(100 << 10)),
        "cadence-2M": ("profile_defaults:\n  cadence_starts: [%s]\n" % ", ".join(random_words(2_000_000, 5)),
                       book(10 << 10)),
        "load-banned-4M": (repeated_list("banned_headings", "zq", 4_000_000), "# Notes\n\nOne short line.\n", True),
        "load-phrases": (repeated_list("call_to_action_phrases", "zq", 490_000), "# Notes\n\nOne short line.\n", True),
        "load-required-4M": (repeated_list("required_headings", "zq", 4_000_000), "# Notes\n\nOne short line.\n",
                             True),
        "load-templates": ("templates:\n  ban: [%s]\n" % ", ".join("'zq%d[a-z]+'" % i for i in range(10_000)),
                           "# Notes\n\nOne short line.\n", True),
        "load-chain-entries": (extends_chain(1_950, 2, "banned_headings"), "# Notes\n\nOne short line.\n", True),
        "load-profile-4M": ("profiles:\n  - name: p\n    rules:\n      banned_headings: [%s]\n" % ", ".join(
            ["zq"] * 4_000_000), "# Notes\n\nOne short line.\n", True),
        "load-required-distinct": (repeated_list("required_headings", "", 0).replace("[]", "[%s]" % ", ".join(
            random_words(2_000_000, 5))), "# Notes\n\nOne short line.\n", True),
        "load-whitelist": ("whitelist:\n  allowed_phrases: [%s]\n" % ", ".join(random_words(2_000_000, 5)),
                           "# Notes\n\nOne short line.\n", True),
        "load-values": ("repo_rules:\n  ignore_globs: [%s]\n" % ", ".join(["a"] * 4_499_990),
                        "# Notes\n\nOne short line.\n", True),
        "load-puffery": ("puffery:\n  ban: [%s]\n" % ", ".join(random_words(1_800_000, 7)),
                         "# Notes\n\nOne short line.\n", True),
        "load-chain-phrases": (extends_chain(500, 1, "call_to_action_phrases", 500), "# Notes\n\nOne short line.\n",
                               True),
        "load-chain-terms": (extends_chain(500, 1, "broad_terms", 500), "# Notes\n\nOne short line.\n", True),
        "load-chain-required": (extends_chain(1_950, 2, "required_headings", 16), "# Notes\n\nOne short line.\n",
                                True),
    }


def status_mib(pid: int, field: str = "VmHWM") -> float:
    """VmHWM: the peak resident memory so far; VmRSS: what is resident now."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def session(binary: str, config: str, text: str, timeout: float, reload: bool = False) -> dict:
    root = tempfile.mkdtemp(prefix="quillmark-hostile-")
    proc = None
    try:
        pathlib.Path(root, "vorne-style.yml").write_text(config)
        uri = pathlib.Path(root, "doc.md").as_uri()
        proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        received = []
        done = threading.Event()
        republished = threading.Event()

        def reader():
            try:
                while True:
                    received.append(json.loads(read_message(proc.stdout)))
                    if received[-1].get("method") == "textDocument/publishDiagnostics":
                        (republished if done.is_set() else done).set()
            except Exception:  # noqa: BLE001 - the server went away
                done.set()

        threading.Thread(target=reader, daemon=True).start()

        def send(data: bytes):
            proc.stdin.write(data)
            proc.stdin.flush()

        start = time.monotonic()
        send(message("initialize", {"processId": None, "capabilities": {}, "rootUri": pathlib.Path(root).as_uri()},
                     request_id=1))
        opened = None
        while time.monotonic() - start < timeout and opened is None:
            if any(m.get("id") == 1 for m in received):
                opened = time.monotonic()
                threading.Thread(target=send, args=(message("initialized", {}) + message(
                    "textDocument/didOpen",
                    {"textDocument": {"uri": uri, "languageId": "markdown", "version": 1, "text": text}}),),
                    daemon=True).start()
            time.sleep(0.005)
        load_seconds = (opened or time.monotonic()) - start
        finished = opened is not None and done.wait(max(0.0, timeout - (time.monotonic() - start)))
        seconds = time.monotonic() - opened if opened else None
        reload_seconds = None
        if reload and finished:
            # The file itself is unchanged: the notification alone makes the server load it anew.
            changed = time.monotonic()
            send(message("workspace/didChangeWatchedFiles",
                         {"changes": [{"uri": pathlib.Path(root, "vorne-style.yml").as_uri(), "type": 2}]}))
            if republished.wait(max(0.0, timeout - (changed - start))):
                reload_seconds = time.monotonic() - changed
        peak = status_mib(proc.pid)
        held = status_mib(proc.pid, "VmRSS")
        published = [m for m in received if m.get("method") == "textDocument/publishDiagnostics"]
        errors = [m["params"]["message"] for m in received
                  if m.get("method") == "window/logMessage" and m["params"]["type"] == 1]
        shown = [m["params"]["message"] for m in received if m.get("method") == "window/showMessage"]
        return {"loaded": "refused: " + errors[0][:90] if errors else "loaded",
                "load_s": load_seconds, "edit_s": seconds if finished else None, "peak_mib": peak,
                "reload_s": reload_seconds, "held_mib": held,
                "diagnostics": len(published[0]["params"]["diagnostics"]) if published else None,
                "shown": len(shown)}
    finally:
        if proc is not None:
            proc.kill()
            proc.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binaries", nargs="*", metavar="[NAME=]BINARY")
    parser.add_argument("--cases", help="comma-separated case names or prefixes (default: all)")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds a session may take (default 300)")
    parser.add_argument("--corpus", default=DEFAULT_CORPUS)
    args = parser.parse_args()
    binaries = args.binaries or [os.path.join(BENCH_DIR, "..", "build", "lsp", "quillmark-lsp")]
    corpus = corpus_text(args.corpus)
    book = lambda size: markdown_of_size(size, corpus)  # noqa: E731
    wanted = args.cases.split(",") if args.cases else None
    print("%-24s %-10s %-8s %8s %9s %10s %6s  %s" % ("case", "binary", "", "load s", "edit s", "peak MiB",
                                                      "shown", "diagnostics / load"))
    for name, (config, text, *reload) in cases(book).items():
        if wanted and not any(name.startswith(w) for w in wanted):
            continue
        for spec in binaries:
            label, _, binary = spec.rpartition("=")
            r = session(binary, config, text, args.timeout, bool(reload))
            edit = "%9.2f" % r["edit_s"] if r["edit_s"] is not None else "  timeout"
            again = "" if not reload else (" reload %.2f s" % r["reload_s"] if r["reload_s"] is not None
                                            else " reload timeout") + ", %.0f MiB held" % r["held_mib"]
            print("%-24s %-10s %-8s %8.2f %s %10.0f %6d  %s %s%s" % (
                name, label or binary[-10:], "%dKB" % (len(text.encode()) >> 10), r["load_s"], edit, r["peak_mib"],
                r["shown"], r["diagnostics"], r["loaded"], again), flush=True)


if __name__ == "__main__":
    main()
