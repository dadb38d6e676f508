#!/usr/bin/env python3
"""Instruction counts of quillmark-lsp under the default configuration, driven as an editor
drives it.

Each server executable runs under `valgrind --tool=callgrind`, which counts the instructions the
whole process executes (every thread, the dynamic loader included). The count depends on the
executable and its input, not on the machine's load, so two builds can be compared on this
shared machine where wall time cannot. One session per scenario and executable:
initialize (rootUri a fresh temporary directory, so no vorne-style.yml: the compiled-in
defaults), initialized, didOpen of one Markdown document, its publishDiagnostics read in full,
shutdown, exit.

Scenarios (the document is the Rust book of the shared corpus, its chapter files joined in name
order, repeated and cut at a line end to the size; generated prose when the corpus is absent):
  startup   a 4 KB document: process start to the first diagnostics and exit
  1MB       a 1 MiB document
  10MB      a 10 MiB document

Reported per scenario and executable, with the difference against the first executable:
  total      instructions of the whole process (Ir)
  analysis   inclusive instructions of Analyzer::analyze_with_profile, the analysis alone
  templates  inclusive instructions of rules::check_templates, the template check alone
The inclusive figures come from the call graph of the one run (the same counts as a run with
--toggle-collect on the function). Runs of one executable agree to a few thousand instructions:
how the server's reader thread meets the bytes in the pipe varies.
With --top N, the N functions whose instructions grew most against the first executable, by
inclusive and by self cost; a function inlined in one build and not in the other shows there
as new, so read the growth down the call graph (rule functions, then what they call).
--out DIR keeps the callgrind files for callgrind_annotate.

Usage: bench/instructions.py [options] [NAME=]quillmark-lsp ...
       (default: build/lsp/quillmark-lsp; NAME labels the column, the path by default)
"""

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
from lsp_roundtrip import document, read_message  # noqa: E402

sys.path.insert(0, os.path.join(BENCH_DIR, "..", "lsp", "tests", "e2e"))
from lsp_client import message  # noqa: E402

# Beside the checkout, as the benchmark executables find it (CMake's QUILLMARK_CORPUS_DIR).
DEFAULT_CORPUS = os.path.normpath(os.path.join(BENCH_DIR, "..", "..", "shared", "corpus"))

SCENARIOS = collections.OrderedDict([("startup", 4 << 10), ("1MB", 1 << 20), ("10MB", 10 << 20)])

# Rows besides the total: the inclusive cost of one function, named by its demangled name
# without the parameter list (its own lambdas and cold clones are inside it, not counted twice).
FUNCTIONS = [
    ("analysis", "quillmark::Analyzer::analyze_with_profile"),
    ("templates", "quillmark::rules::check_templates"),
]


# -- the document ---------------------------------------------------------------------------------


def corpus_text(corpus_dir: str) -> bytes:
    """The Rust book's Markdown files joined in name order, each followed by a line feed (as
    bench/corpus.hpp joins them); empty when the corpus is absent."""
    book = os.path.join(corpus_dir, "rust-book")
    if not os.path.isdir(book):
        return b""
    parts = []
    for name in sorted(os.listdir(book)):
        if name.endswith(".md"):
            with open(os.path.join(book, name), "rb") as f:
                parts.append(f.read() + b"\n")
    return b"".join(parts)


def markdown_of_size(size: int, corpus: bytes) -> str:
    """`size` bytes at most of the corpus repeated, cut after a line feed so that no character is
    split; the generated prose of the round-trip benchmark when there is no corpus."""
    if not corpus:
        return document(size)
    text = corpus * (size // len(corpus) + 1)
    cut = text.rfind(b"\n", 0, size)
    return text[: cut + 1].decode("utf-8")


# -- one session under callgrind ------------------------------------------------------------------


def drive(binary: str, text: str, out_file: str, log_file: str) -> int:
    """Runs one editor session of `binary` under callgrind, writing its profile to `out_file`.
    Returns the number of diagnostics published for the document."""
    root = tempfile.mkdtemp(prefix="quillmark-instructions-")
    try:
        uri = pathlib.Path(root, "book.md").as_uri()
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, "--log-file=" + log_file,
                   binary]
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

        def send(data: bytes):
            proc.stdin.write(data)
            proc.stdin.flush()

        def until(accept) -> dict:
            while True:
                received = json.loads(read_message(proc.stdout))
                if accept(received):
                    return received

        send(message("initialize", {"processId": None, "capabilities": {}, "rootUri": pathlib.Path(root).as_uri()},
                     request_id=1))
        until(lambda m: m.get("id") == 1 and "method" not in m)
        # The document is written from another thread: a large one must not block on a full pipe
        # while the server has something to say.
        opening = message("initialized", {}) + message("textDocument/didOpen", {
            "textDocument": {"uri": uri, "languageId": "markdown", "version": 1, "text": text}})
        writer = threading.Thread(target=send, args=(opening,))
        writer.start()
        published = until(lambda m: m.get("method") == "textDocument/publishDiagnostics")
        writer.join()
        if published["params"]["uri"] != uri:
            raise RuntimeError("diagnostics published for %s, not for the document" % published["params"]["uri"])
        send(message("shutdown", request_id=2))
        until(lambda m: m.get("id") == 2 and "method" not in m)
        send(message("exit"))
        proc.stdin.close()
        status = proc.wait()
        proc.stdout.close()
        if status != 0:
            raise RuntimeError("%s ended with status %d (see %s)" % (binary, status, log_file))
        return len(published["params"]["diagnostics"])
    finally:
        shutil.rmtree(root, ignore_errors=True)


# -- reading a callgrind profile ------------------------------------------------------------------


class Profile:
    """Instruction counts from one callgrind output file: the total, each function's self cost by
    its demangled name (summed over the source files it is listed under), and the inclusive cost
    of every call from one function to another."""

    def __init__(self, path: str):
        self.total = 0
        self.self_cost = collections.Counter()
        self.calls = collections.Counter()  # (caller, callee) -> the callee's inclusive cost
        # Names are compressed to "(id)" after their first use, with one table for fn= and cfn=
        # and one for ob= and cob=. A function without a symbol is named by its address and its
        # object's file name ("???" for code outside any object, such as PCRE2's JIT code).
        functions, objects = {}, {}

        def name(table: dict, spec: str, obj: str = "") -> str:
            spec = spec.strip()
            if not spec.startswith("("):
                return spec
            key, _, rest = spec.partition(")")
            rest = rest.strip()
            if rest:
                table[key] = rest + (" [%s]" % os.path.basename(obj) if rest.startswith("0x") and obj else "")
            return table[key]

        function = called = None
        obj = called_obj = ""
        call_cost_next = False
        summary = None
        with open(path, errors="replace") as profile:
            for line in profile:
                first = line[:1]
                if first.isdigit() or first in "+-*":
                    fields = line.split()
                    cost = int(fields[1]) if len(fields) > 1 else 0
                    if call_cost_next:
                        call_cost_next = False
                        called_obj = obj
                        self.calls[(function, called)] += cost
                    else:
                        self.self_cost[function] += cost
                        self.total += cost
                elif line.startswith("fn="):
                    function = name(functions, line[3:], obj)
                elif line.startswith("cfn="):
                    called = name(functions, line[4:], called_obj)
                elif line.startswith("ob="):
                    obj = called_obj = name(objects, line[3:])
                elif line.startswith("cob="):
                    called_obj = name(objects, line[4:])
                elif line.startswith("calls="):
                    call_cost_next = True
                elif line.startswith("summary:") or line.startswith("totals:"):
                    summary = int(line.split()[1])
        if summary is not None and summary != self.total:
            raise RuntimeError("%s: summary %d, self costs sum to %d" % (path, summary, self.total))

    def function(self, qualified: str) -> int:
        """Inclusive cost of the function `qualified`, every overload (its lambdas and cold
        clones are inside it; a call of itself is inside the outer call)."""
        pattern = re.compile(re.escape(qualified) + r"\([^()]*\)( const)?$")
        cost = sum(c for fn, c in self.self_cost.items() if pattern.match(fn))
        return cost + sum(c for (fn, callee), c in self.calls.items() if pattern.match(fn) and fn != callee)

    def by_group(self) -> tuple:
        """(self, inclusive) cost by function group: overloads, recursion levels ("f'2") and the
        two spellings of an ABI tag are one group, so that a function whose signature changed
        between two builds is still compared with itself; code outside any object is one group.
        A call within a group is inside the group's outer call."""
        own = collections.Counter()
        for fn, c in self.self_cost.items():
            own[group(fn)] += c
        inclusive = collections.Counter(own)
        for (fn, callee), c in self.calls.items():
            if group(fn) != group(callee):
                inclusive[group(fn)] += c
        return own, inclusive


def group(name: str) -> str:
    if name.endswith(" [???]"):
        return "(code outside any object: PCRE2's JIT-compiled patterns)"
    name = re.sub(r"'\d+(?= \[|$)", "", name.replace("[abi:cxx11]", ""))
    # The parameter list is the last balanced parentheses before the qualifiers at the end.
    bare = re.sub(r"( const)?( &&| &)?$", "", name)
    if bare.endswith(")"):
        depth = 0
        for i in range(len(bare) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(bare[i], 0)
            if depth == 0:
                return bare[:i]
    return name


# -- the table ------------------------------------------------------------------------------------


def percent(value: int, base: int) -> str:
    if base == 0:
        return "" if value == 0 else "new"
    return "%+.2f%%" % ((value - base) * 100.0 / base)


def print_table(scenarios, labels, results):
    header = ["scenario", "measure"]
    for k, label in enumerate(labels):
        header += [label + " Ir"] + ([] if k == 0 else ["vs " + labels[0]])
    rows = []
    for scenario in scenarios:
        base = results[(scenario, labels[0])]
        measures = [("total", lambda r: r["profile"].total)]
        measures += [(row, lambda r, q=qualified: r["profile"].function(q)) for row, qualified in FUNCTIONS]
        for measure, value in measures:
            row = [scenario, measure]
            for k, label in enumerate(labels):
                v = value(results[(scenario, label)])
                row.append("{:,}".format(v))
                if k > 0:
                    row.append(percent(v, value(base)))
            rows.append(row)
        row = [scenario, "diagnostics"]
        for k, label in enumerate(labels):
            row.append(str(results[(scenario, label)]["diagnostics"]))
            if k > 0:
                row.append("")
        rows.append(row)
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


def print_growth(scenarios, labels, results, top: int):
    for scenario in scenarios:
        base = results[(scenario, labels[0])]["profile"].by_group()
        for label in labels[1:]:
            other = results[(scenario, label)]["profile"].by_group()
            for kind, (a, b) in (("inclusive", (base[1], other[1])), ("self", (base[0], other[0]))):
                grown = sorted(((b[fn] - a[fn], fn) for fn in set(a) | set(b)), reverse=True)[:top]
                print("\n%s: %s against %s, the largest growth of %s instructions by function"
                      % (scenario, label, labels[0], kind))
                for delta, fn in grown:
                    if delta <= 0:
                        break
                    shown = fn if len(fn) <= 140 else fn[:137] + "..."
                    print("  %15s  %15s -> %15s  %s" % ("{:+,}".format(delta), "{:,}".format(a[fn]),
                                                          "{:,}".format(b[fn]), shown))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binaries", nargs="*", metavar="[NAME=]BINARY")
    parser.add_argument("--scenarios", default=",".join(SCENARIOS),
                        help="comma-separated, of: %s (default: all)" % ", ".join(SCENARIOS))
    parser.add_argument("--jobs", type=int, default=4, help="sessions run at once (default 4)")
    parser.add_argument("--corpus", default=DEFAULT_CORPUS, help="the corpus directory (default %(default)s)")
    parser.add_argument("--out", help="keep the callgrind files in this directory")
    parser.add_argument("--top", type=int, default=0,
                        help="list the N functions that grew most against the first executable")
    args = parser.parse_args()

    if shutil.which("valgrind") is None:
        sys.exit("instructions.py: valgrind is not installed (apt-get install valgrind)")
    scenarios = [s for s in args.scenarios.split(",") if s]
    for s in scenarios:
        if s not in SCENARIOS:
            sys.exit("instructions.py: unknown scenario %r (known: %s)" % (s, ", ".join(SCENARIOS)))
    binaries = collections.OrderedDict()
    for spec in args.binaries or [os.path.join("build", "lsp", "quillmark-lsp")]:
        label, _, path = spec.rpartition("=") if "=" in spec and not os.path.exists(spec) else ("", "", spec)
        label = label or path
        if not os.access(path, os.X_OK):
            sys.exit("instructions.py: %s is not an executable" % path)
        if label in binaries:
            sys.exit("instructions.py: %s named twice" % label)
        binaries[label] = os.path.abspath(path)
    labels = list(binaries)

    out_dir = args.out or tempfile.mkdtemp(prefix="quillmark-callgrind-")
    os.makedirs(out_dir, exist_ok=True)
    corpus = corpus_text(args.corpus)
    texts = {s: markdown_of_size(SCENARIOS[s], corpus) for s in scenarios}
    print("quillmark-lsp instruction counts (callgrind), default configuration; documents from %s"
          % (os.path.join(args.corpus, "rust-book") if corpus else "generated prose (no corpus)"))
    for s in scenarios:
        print("  %-8s %10s bytes" % (s, "{:,}".format(len(texts[s].encode()))))
    sys.stdout.flush()

    def session(scenario: str, k: int):
        label = labels[k]
        stem = os.path.join(out_dir, "callgrind.%s.%d" % (scenario, k))
        diagnostics = drive(binaries[label], texts[scenario], stem + ".out", stem + ".log")
        return (scenario, label), {"diagnostics": diagnostics, "profile": Profile(stem + ".out"),
                                   "file": stem + ".out"}

    # The largest documents first, so that the longest sessions do not start last.
    work = sorted(((s, k) for s in scenarios for k in range(len(labels))), key=lambda w: -SCENARIOS[w[0]])
    results = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for key, result in pool.map(lambda w: session(*w), work):
                results[key] = result
    finally:
        if not args.out:
            shutil.rmtree(out_dir, ignore_errors=True)

    print()
    for k, label in enumerate(labels):
        if label != binaries[label]:
            print("%s = %s" % (label, binaries[label]))
    print_table(scenarios, labels, results)
    if args.out:
        print("\ncallgrind files in %s (callgrind.<scenario>.<column>.out; callgrind_annotate --inclusive=yes FILE)"
              % args.out)
    if args.top and len(labels) > 1:
        print_growth(scenarios, labels, results, args.top)


if __name__ == "__main__":
    main()
