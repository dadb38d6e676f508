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
  caseless-classes classes of caseless ranges (the engine tests one item per other case) over
                   text cycling through more characters than the cache of engine answers holds
  caseless-prefix  a letter and such a class, the first characters of every match
  findings-*       documents that are mostly findings: a long forbidden pattern that matches
                   every character, listed 150 times (each finding quotes the pattern), and
                   the compiled-in configuration (no configuration file) on a percentage or a
                   curly quotation mark repeated (a finding every three bytes)
  banned-*         `banned_headings` repeated up to the resolved-entry bound, or 9,900 distinct
                   ones, over documents of heading lines (every entry against every heading)
  *-repeated       template phrases and forbidden patterns repeated up to that bound
  load-*           configurations near the list bounds over a 30-byte document: the load, then
                   a reload (the configuration file reported changed) whose time is shown too,
                   and the memory resident at the end
  terms-by-term    a broad-term list with one term too short to index, among 490,000
  cadence-2M       2,000,000 distinct cadence starts
Each comes as written against the old limits ("wide", often refused now) and within the
current ones ("fit"), over documents of 100 KB to 5 MB. Besides them, "prose": nine ordinary
prose checks over the Rust book at 1 and 10 MB, the speed of a build on honest patterns (to
set beside, say, a build configured with -DCMAKE_BUILD_TYPE=Release
-DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG", at -O3 where every build is -O2).

A BINARY ending in .exe runs under Wine, spoken to with Windows file URIs (Wine's Z: drive).

The time of an edit ends when the whole publishDiagnostics message has been read, before the
client parses it. --memory-limit caps the server's address space (a session that would pass it
fails, rather than take the machine's memory).

Usage: bench/hostile_edits.py [--cases a,b] [--timeout S] [--memory-limit MIB] [NAME=]quillmark-lsp ...
"""

import argparse
import json
import os
import pathlib
import random
import resource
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
from lsp_client import file_uri, message, server_command, server_environment, use_binary  # noqa: E402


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


def repeated(unit: str, size: int) -> str:
    return unit * (size // len(unit.encode()))


def class_of(items: int, first: int = 0x9000) -> str:
    return "[" + "".join("\\x{%X}" % (first + 7 * i) for i in range(items)) + "]"


def distinct_classes(patterns: int, per_pattern: int) -> str:
    lines = ["profile_defaults:", "  forbidden_patterns:"]
    n = 0x10000
    for _ in range(patterns):
        lines.append("    - '" + "".join("[^\\x{%X}]" % (n + i) for i in range(per_pattern)) + "'")
        n += per_pattern
    return "\n".join(lines) + "\n"


def cycling_cjk(size: int) -> str:
    """CJK (Extension A and the main block) and Hangul in turn, 38,756 distinct characters."""
    chars = [chr(c) for r in ((0x3400, 0x4DC0), (0x4E00, 0xA000), (0xAC00, 0xD7A4)) for c in range(*r)]
    out = []
    length = 0
    i = 0
    while length < size:
        out.append(chars[i % len(chars)])
        length += 3
        i += 1
    return "".join(out)


def caseless_classes(count: int, ranges: int = 98) -> str:
    """`count` distinct classes, each `ranges` copies of a range whose other cases lie elsewhere
    (so the engine lists each of them) and a character of its own."""
    lines = ["profile_defaults:", "  forbidden_patterns:"]
    lines += ["    - '[%s%s]'" % ("\u0250-\u029e" * ranges, chr(0x10000 + i)) for i in range(count)]
    return "\n".join(lines) + "\n"


# Nine ordinary prose checks that keep many of the linear-time matcher's threads alive on real
# text: runs of words counted by repeats, alternations of words, word boundaries, classes. Not an
# attack: the speed of a build on honest patterns.
PROSE_PATTERNS = [
    r"(?:[^\s.]+\s+){20,}[^\s.]+\.",
    r"(?i)\b(?:is|are|was|were|be|been|being)\s+(?:\w+\s+){0,2}\w+ed\b",
    r"[A-Za-z]{3,20}ingly\b",
    r"\b\w{2,12}\s+\w{2,12}\s+(?:in order|so as) to\b",
    r"(?i)\b\w+(?:ization|isation|ability)s?\b",
    r"\b\w{3,}\s+\w{3,}\s+\w{3,}\s+\w{3,}\s+\w{3,}\s+\w{3,}\b",
    r"[^.!?\n]{120,}\b(?:and|but|or)\b[^.!?\n]{60,}",
    r"\b\w{1,20}(?:\s+\w{1,20}){2,5}\s*:",
    r"\b\w+ly\s+(?:\w+\s+){0,3}\w+ed\b",
]


def prose_rules() -> str:
    return "profile_defaults:\n  forbidden_patterns:\n" + "".join("    - '%s'\n" % p for p in PROSE_PATTERNS)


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
        "caseless-classes-1M": (caseless_classes(12), cycling_cjk(1 << 20)),
        "caseless-classes-5M": (caseless_classes(12), cycling_cjk(5 << 20)),
        "caseless-classes-800": (caseless_classes(800), cycling_cjk(10 << 10)),
        "caseless-prefix-5M": (forbidden("\\p{L}[" + "\u0250-\u029e" * 6 + "]", 100), cycling_cjk(5 << 20)),
        "prose-1M": (prose_rules(), book(1 << 20)),
        "prose-10M": (prose_rules(), book(10 << 20)),
        "findings-forbidden-100K": (forbidden(".(?#" + "c" * 500 + ")", 150), book(100 << 10)),
        "findings-forbidden-1M": (forbidden(".(?#" + "c" * 500 + ")", 150), book(1 << 20)),
        "findings-forbidden-5M": (forbidden(".(?#" + "c" * 500 + ")", 150), book(5 << 20)),
        "findings-percent-1M": (None, repeated("12%", 1 << 20)),
        "findings-percent-5M": (None, repeated("12%", 5 << 20)),
        "findings-quotes-1M": (None, repeated("\u201c", 1 << 20)),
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


def address_space_limit(mib):
    if not mib:
        return None
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))


def session(binary: str, config, text: str, timeout: float, memory_limit=None, reload: bool = False) -> dict:
    """`config`: the text of vorne-style.yml, or None for none (the compiled-in configuration)."""
    root = tempfile.mkdtemp(prefix="quillmark-hostile-")
    proc = None
    try:
        if config is not None:
            pathlib.Path(root, "vorne-style.yml").write_text(config)
        use_binary(binary)
        uri = file_uri(pathlib.Path(root, "doc.md"))
        proc = subprocess.Popen(server_command(binary), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=server_environment(),
                                preexec_fn=address_space_limit(memory_limit))
        received = []
        done = threading.Event()
        published_at = []
        republished = threading.Event()

        def reader():
            try:
                while True:
                    body = read_message(proc.stdout)
                    if b'"textDocument/publishDiagnostics"' in body[:200] and not published_at:
                        published_at.append(time.monotonic())
                    received.append(json.loads(body))
                    if received[-1].get("method") == "textDocument/publishDiagnostics":
                        (republished if done.is_set() else done).set()
            except Exception:  # noqa: BLE001 - the server went away
                done.set()

        threading.Thread(target=reader, daemon=True).start()

        def send(data: bytes):
            proc.stdin.write(data)
            proc.stdin.flush()

        start = time.monotonic()
        send(message("initialize", {"processId": None, "capabilities": {}, "rootUri": file_uri(root)},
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
        seconds = published_at[0] - opened if opened and published_at else None
        reload_seconds = None
        if reload and finished:
            # The file itself is unchanged: the notification alone makes the server load it anew.
            changed = time.monotonic()
            send(message("workspace/didChangeWatchedFiles",
                         {"changes": [{"uri": file_uri(pathlib.Path(root, "vorne-style.yml")), "type": 2}]}))
            if republished.wait(max(0.0, timeout - (changed - start))):
                reload_seconds = time.monotonic() - changed
        peak = status_mib(proc.pid)
        held = status_mib(proc.pid, "VmRSS")
        published = [m for m in received if m.get("method") == "textDocument/publishDiagnostics"]
        errors = [m["params"]["message"] for m in received
                  if m.get("method") == "window/logMessage" and m["params"]["type"] == 1]
        shown = [m["params"]["message"] for m in received if m.get("method") == "window/showMessage"]
        return {"loaded": "refused: " + errors[0][:90] if errors else "loaded",
                "load_s": load_seconds, "edit_s": seconds if finished else None,
                "ended": finished and not published_at, "peak_mib": peak,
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
    parser.add_argument("--memory-limit", type=int, help="MiB of address space the server may take")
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
            r = session(binary, config, text, args.timeout, args.memory_limit, bool(reload))
            edit = ("%9.2f" % r["edit_s"] if r["edit_s"] is not None
                    else "   failed" if r["ended"] else "  timeout")
            again = "" if not reload else (" reload %.2f s" % r["reload_s"] if r["reload_s"] is not None
                                            else " reload timeout") + ", %.0f MiB held" % r["held_mib"]
            print("%-24s %-10s %-8s %8.2f %s %10.0f %6d  %s %s%s" % (
                name, label or binary[-10:], "%dKB" % (len(text.encode()) >> 10), r["load_s"], edit, r["peak_mib"],
                r["shown"], r["diagnostics"], r["loaded"], again), flush=True)


if __name__ == "__main__":
    main()
