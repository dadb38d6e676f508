"""End-to-end tests of work that the queue makes useless: a version of a document that a queued
change replaces is not analysed, reload triggers in a row load once, and the end of input or
`exit` stops a long analysis. Every request is answered, in order, against the text it was sent
for, and the newest version is published last.

Where a test needs several messages queued at once, it writes them in one write of at most 4096
bytes: a pipe hands such a write to the reader whole, and the server queues the messages of one
read together, so what is queued when each message runs does not depend on timing.

Usage: test_queued_work.py <path to quillmark-lsp> [unittest options]
"""

import os
import queue
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lsp_client  # noqa: E402
import test_server  # noqa: E402
from lsp_client import LspProcess, message, utf16_len  # noqa: E402

BUZZ = test_server.BUZZ
ATOMIC_WRITE = 4096


def opened(uri: str, text: str, version: int = 1) -> bytes:
    return message("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "markdown", "version": version, "text": text}})


def changed(uri: str, text: str, version: int) -> bytes:
    return message("textDocument/didChange", {"textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})


def code_action(uri: str, request_id: int) -> bytes:
    """A code action for a diagnostic of this server on line 0: its "Ignore this line" fix
    inserts at the end of line 0 of the text the server holds when it answers."""
    diagnostic = {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1}}, "message": "m", "source": "quillmark"}
    params = {"textDocument": {"uri": uri}, "range": diagnostic["range"], "context": {"diagnostics": [diagnostic]}}
    return message("textDocument/codeAction", params, request_id)


def line_end_of_answer(answer: dict) -> int:
    ignore = answer["result"][0]
    [edit] = next(iter(ignore["edit"]["changes"].values()))
    return edit["range"]["start"]["character"]


def prose(size: int) -> str:
    """About `size` bytes of sentences of made-up words, one a paragraph, that no rule of the
    default configuration reports (a diagnostic per paragraph would make the publication slow)."""
    rng = random.Random(7)
    words = [a + b for a in ("ba", "ko", "mi", "tu", "re", "sa", "no", "le", "pi", "du") for b in ("ran", "lek", "mos", "tiv", "den")]
    paragraphs = []
    length = 0
    while length < size:
        paragraphs.append(" ".join(rng.choice(words) for _ in range(rng.randrange(6, 14))).capitalize() + ".\n\n")
        length += len(paragraphs[-1])
    return "".join(paragraphs)


def kind(m: dict):
    """("answer", id) or ("publish", version) or ("log", type)."""
    if "method" not in m:
        return ("answer", m["id"])
    if m["method"] == "textDocument/publishDiagnostics":
        return ("publish", m["params"].get("version"))
    return ("log", m["params"]["type"])


class QueuedWork(test_server.ServerTest):
    def test_replaced_versions_are_not_published_and_requests_see_their_text(self):
        s = self.server
        s.initialize()
        s.sync()
        uri = "file:///w/a.md"
        texts = {1: "Short.\n" + BUZZ, 2: "A longer first line.\n" + BUZZ, 3: "Mid line.\n" + BUZZ * 2}
        data = opened(uri, texts[1]) + changed(uri, texts[2], 2) + code_action(uri, 10)
        data += changed(uri, texts[3], 3) + code_action(uri, 11) + message("quillmark/sync", None, 12)
        self.assertLessEqual(len(data), ATOMIC_WRITE)
        s.send_raw(data)
        answer, seen = s.until_answer(12)
        self.assertEqual([kind(m) for m in seen], [("answer", 10), ("publish", 3), ("answer", 11)])
        self.assertEqual(line_end_of_answer(seen[0]), utf16_len(texts[2].split("\n")[0]))
        self.assertEqual(line_end_of_answer(seen[2]), utf16_len(texts[3].split("\n")[0]))
        self.assertEqual(test_server.codes(seen[1]["params"]).count("Buzzword"), 4)  # two in each copy of BUZZ

    def test_a_long_burst_answers_everything_and_publishes_the_newest_version_last(self):
        # Whatever is queued when: every request is answered in order against its own text, the
        # versions published only grow, and the last one is the newest, with its findings.
        s = self.server
        s.initialize()
        uri = "file:///w/long.md"
        body = BUZZ * 2000
        text = lambda version: "x" * version + "\n" + body  # line 0 is as long as the version number
        data = opened(uri, text(1))
        for version in range(2, 102):
            data += changed(uri, text(version), version) + code_action(uri, version)
        s.send_raw(data + message("quillmark/sync", None, 1000))
        _, seen = s.until_answer(1000)
        answers = [m for m in seen if "method" not in m]
        self.assertEqual([a["id"] for a in answers], list(range(2, 102)))
        self.assertEqual([line_end_of_answer(a) for a in answers], list(range(2, 102)))
        published = [m["params"] for m in seen if m.get("method") == "textDocument/publishDiagnostics"]
        versions = [p["version"] for p in published]
        self.assertEqual(versions, sorted(set(versions)))
        self.assertEqual(versions[-1], 101)
        s.open("file:///w/same.md", text(101))
        self.assertEqual(s.next_publish("file:///w/same.md")["diagnostics"], published[-1]["diagnostics"])

    def test_reload_triggers_in_a_row_load_once_and_apply_every_setting(self):
        s = self.server
        config = self.write("vorne-style.yml", "buzzwords:\n  throttle: [zebra]\n")
        s.initialize(root_uri=self.uri(""))
        text = "A zebra met synergy. A zebra met synergy.\n"
        s.open(self.uri("a.md"), text)
        s.open(self.uri("b.md"), "Nothing here.\n")
        s.sync()

        self.write("vorne-style.yml", "buzzwords:\n  throttle: [synergy]\n")
        watched = message("workspace/didChangeWatchedFiles", {"changes": [{"uri": self.uri("vorne-style.yml"), "type": 2}]})
        data = watched * 3 + message("workspace/didChangeConfiguration", {"settings": {"onlyCategories": ["buzzword"]}})
        data += message("workspace/didChangeConfiguration", {"settings": {"onlyCategories": ["buzzword"], "profile": "none"}})
        data += watched + message("textDocument/didSave", {"textDocument": {"uri": self.uri("vorne-style.yml")}})
        data += message("quillmark/sync", None, 5)
        self.assertLessEqual(len(data), ATOMIC_WRITE)
        s.send_raw(data)
        _, seen = s.until_answer(5)
        self.assertEqual(self.logs(seen), [(3, "Quillmark config loaded: " + lsp_client.native_path(config))])
        published = {p["uri"]: p for p in self.publishes(seen)}
        self.assertEqual(len(self.publishes(seen)), 2)
        flagged = [text[d["range"]["start"]["character"] : d["range"]["end"]["character"]] for d in published[self.uri("a.md")]["diagnostics"]]
        self.assertEqual(flagged, ["synergy", "synergy"])  # the new configuration, buzzwords only
        self.assertEqual(published[self.uri("b.md")]["diagnostics"], [])


class EndDuringALongAnalysis(test_server.ServerTest):
    """The end of input or `exit` that arrives while an analysis runs ends the server at once,
    after it answers the requests ahead of the end: the analysis is left, not waited for.

    The analysis is long by matching work that the load bounds admit: ten forbidden patterns,
    each 240 alternatives of any one character before a character that the text lacks, keep
    some 240 threads of the linear-time matcher alive at every position of 1 MB of text, so
    they spend the whole matching allowance of the analysis (seconds). Premise, checked: the
    configuration loads, and the patterns make the analysis at least RATIO times as long as
    the same document's analysis without them (a control run of each, from the open to the
    diagnostics; the one with them is waited for CONTROL_CAP seconds at most). Each ending is
    sent a quarter of that time after the open, when nothing has been published, and the
    server must be gone within another quarter: it ended with at least half of the analysis
    still to run. Every figure is measured on this machine and build, so the test holds
    however fast they are."""

    PATTERNS = ["'(?:%s)[\\x7F\\x01](?#%d)'" % ("|".join(["."] * 240), i) for i in range(10)]
    TEXT = "zzzq\n\n" + prose(1 << 20)
    RATIO = 4
    CONTROL_CAP = 6.0

    def setUp(self):
        super().setUp()
        config = self.write("vorne-style.yml", "profile_defaults:\n  forbidden_patterns: [%s]\n" % ", ".join(self.PATTERNS))
        self.loaded = (3, "Quillmark config loaded: " + lsp_client.native_path(config))

    def started(self, s: LspProcess) -> LspProcess:
        s.initialize(root_uri=self.uri(""))
        logs = self.logs(s.init_messages + s.sync())
        self.assertIn(self.loaded, logs, "premise: the configuration loads (%s)" % logs)
        return s

    def analysis_seconds(self, s: LspProcess, cap: float) -> float:
        """Seconds from the open of TEXT on `s` to its diagnostics, or `cap` when it takes longer."""
        s.open(self.uri("a.md"), self.TEXT)
        opened_at = time.monotonic()
        while True:
            left = opened_at + cap - time.monotonic()
            try:
                m = s.messages.get(timeout=max(left, 0))
            except queue.Empty:
                return cap
            self.assertNotIsInstance(m, lsp_client.ServerGone, "the server ended during a control run")
            if m.get("method") == "textDocument/publishDiagnostics":
                return time.monotonic() - opened_at

    def test_the_server_ends_at_once_and_answers_every_request_ahead(self):
        without = LspProcess(test_server.BINARY)  # no workspace root: the compiled-in configuration
        self.addCleanup(without.close)
        without.initialize()
        without.sync()
        plain = self.analysis_seconds(without, lsp_client.TIMEOUT)
        analysis = self.analysis_seconds(self.started(self.server), max(self.CONTROL_CAP, self.RATIO * plain))
        self.assertGreaterEqual(analysis, self.RATIO * plain,
                                "premise: the patterns make the analysis long, but it took %.2f s with them and %.2f s without" % (analysis, plain))
        quarter = analysis / 4
        cases = [
            ("end of input", [], "close"),
            ("exit", [], "exit"),
            ("requests ahead of the end of input", [code_action(self.uri("a.md"), 7), message("shutdown", None, 8)], "close"),
            ("requests ahead of exit", [code_action(self.uri("a.md"), 7), message("shutdown", None, 8)], "exit"),
        ]
        for name, requests, ending in cases:
            with self.subTest(name):
                s = LspProcess(test_server.BINARY)
                self.addCleanup(s.close)
                self.started(s)
                s.send_raw(opened(self.uri("a.md"), self.TEXT) + b"".join(requests))
                time.sleep(quarter)
                self.assertTrue(s.messages.empty(), "premise: nothing is published before the end is sent")
                ending_sent = time.monotonic()
                if ending == "exit":
                    s.notify("exit")
                else:
                    s.proc.stdin.close()
                seen = []
                while True:
                    item = s.messages.get(timeout=lsp_client.TIMEOUT)
                    if isinstance(item, lsp_client.ServerGone):
                        break
                    seen.append(item)
                ended = time.monotonic() - ending_sent
                self.assertEqual(s.exit_code(), 0)
                self.assertLess(ended, quarter, "the server took %.2f s to end, of an analysis of %.2f s" % (ended, analysis))
                self.assertEqual([kind(m) for m in seen], [("answer", 7), ("answer", 8)] if requests else [])
                if requests:
                    self.assertEqual(line_end_of_answer(seen[0]), len("zzzq"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: test_queued_work.py <quillmark-lsp> [unittest options]")
    test_server.BINARY = sys.argv.pop(1)
    lsp_client.use_binary(test_server.BINARY)
    unittest.main(verbosity=2)
