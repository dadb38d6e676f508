"""End-to-end tests of the transport: the bytes on standard input and output exactly as framed,
and nothing lost, over many sessions and in long bursts.

Usage: test_transport.py <path to quillmark-lsp> [unittest options]
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lsp_client  # noqa: E402
from lsp_client import LspProcess, message  # noqa: E402

BINARY = None
# Fewer sessions where each start is slow for reasons of its own (a sanitizer build).
SESSIONS = int(os.environ.get("QUILLMARK_STRESS_SESSIONS", "500"))
BURST = 1000
DOC = "file:///w/a.md"
BUZZ = "We leverage synergy.\n"


def opened(text: str, version: int = 1) -> bytes:
    document = {"uri": DOC, "languageId": "markdown", "version": version, "text": text}
    return message("textDocument/didOpen", {"textDocument": document})


def changed(text: str, version: int) -> bytes:
    return message("textDocument/didChange", {"textDocument": {"uri": DOC, "version": version}, "contentChanges": [{"text": text}]})


class Transport(unittest.TestCase):
    def start(self) -> LspProcess:
        server = LspProcess(BINARY)
        self.addCleanup(server.close)
        return server

    def read_all(self, server: LspProcess, more: bool = True) -> list:
        """Every message up to the end of the server's output, which must end between messages.
        Unless `more` is false (the rest of an output already read from), an output without a
        single message fails with the process's exit status and standard error, which say why it
        never got going."""
        messages = []
        while True:
            item = server.messages.get(timeout=lsp_client.TIMEOUT)
            if isinstance(item, lsp_client.ServerGone):
                self.assertIsNone(server.problem)
                if more and not messages:
                    self.fail("the server wrote nothing: " + server.how_it_ended())
                return messages
            messages.append(item)

    def test_bytes_pass_untranslated(self):
        # CR LF inside a body stays two bytes (the length counts them), a Ctrl-Z byte is no end
        # of input, and every header line the server writes ends in exactly one CR LF.
        s = self.start()
        body = b'{"jsonrpc":"2.0",\r\n"id":1,\r\n"method":"initialize","params":{"capabilities":{}}}\r\n'
        s.send_raw(b"X-Note: \x1a\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        self.assertEqual(s.recv()["id"], 1)
        s.send_raw(b"\x1a\r\n\r\n" + message("initialized", {}))  # a header block of one Ctrl-Z
        self.assertEqual(s.recv()["error"]["code"], -32700)
        s.send_raw(opened("caf\u00e9 \U0001F600 leverage.\r\nSecond\x1a line.\r\n"))
        published = s.next_publish()
        self.assertEqual(published["diagnostics"][0]["range"]["start"], {"line": 0, "character": 8})
        self.assertEqual(s.finish(), (0, ""))

    def test_sequential_sessions_lose_nothing(self):
        # Each session ends one of four ways: exit after shutdown, the end of input right after
        # the shutdown request (its answer still comes), exit sent with everything else in one
        # write, or shutdown and exit only once the newest version is published. The output must
        # hold every answer, then end between messages. A publication may be left out where a
        # newer one is already queued, or the end is: the versions published only ever grow, and
        # where nothing ends the session early the newest one is published.
        started = time.monotonic()
        for number in range(SESSIONS):
            with self.subTest(session=number):
                s = self.start()
                data = message("initialize", {"processId": None, "capabilities": {}, "rootUri": None}, 1)
                data += message("initialized", {}) + opened(BUZZ) + changed("Plain words.\n" + BUZZ * 3, 2)
                ending = number % 4
                early = []
                if ending == 3:
                    s.send_raw(data)
                    while not early or early[-1].get("params", {}).get("version") != 2:
                        early.append(s.recv())
                    data = b""
                data += message("shutdown", None, 2)
                if ending != 1:
                    data += message("exit")
                if ending in (2, 3):
                    s.send_raw(data)
                else:
                    s.send_raw(data[: len(data) // 2])
                    s.send_raw(data[len(data) // 2 :])
                if ending == 1:
                    s.proc.stdin.close()
                messages = early + self.read_all(s)
                self.assertEqual(s.finish(), (0, ""))
                answers = [m.get("id") for m in messages if "method" not in m]
                publishes = [(m["params"]["version"], m["params"]["diagnostics"] != []) for m in messages if m.get("method") == "textDocument/publishDiagnostics"]
                self.assertEqual(answers, [1, 2])
                self.assertTrue(all(found for _, found in publishes), publishes)
                versions = [version for version, _ in publishes]
                self.assertEqual(versions, sorted(set(versions)))
                if ending == 3:
                    self.assertEqual(versions[-1], 2)
        print("\n%d sessions in %.1f s" % (SESSIONS, time.monotonic() - started), file=sys.stderr)

    def test_a_burst_in_one_session_loses_nothing(self):
        # Changes and requests alternate in one write, followed by shutdown: every request is
        # answered in order, the published versions only grow, and the newest is published
        # before the shutdown answer. Then exit ends the output.
        s = self.start()
        data = message("initialize", {"processId": None, "capabilities": {}}, 0) + message("initialized", {}) + opened(BUZZ)
        action = {"textDocument": {"uri": DOC}, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}, "context": {"diagnostics": []}}
        for i in range(1, BURST // 2 + 1):
            data += changed(BUZZ * (i % 7 + 1), i + 1) + message("textDocument/codeAction", action, i)
        data += message("shutdown", None, BURST)
        s.send_raw(data)
        _, messages = s.until_answer(BURST)
        s.notify("exit")
        self.assertEqual(self.read_all(s, more=False), [])
        self.assertEqual(s.finish(), (0, ""))
        answers = [m["id"] for m in messages if "method" not in m]
        published = [m["params"] for m in messages if m.get("method") == "textDocument/publishDiagnostics"]
        versions = [p["version"] for p in published]
        self.assertEqual(answers, list(range(BURST // 2 + 1)))
        self.assertEqual(versions, sorted(set(versions)))
        self.assertEqual(versions[-1], BURST // 2 + 1)
        buzzwords = [d for d in published[-1]["diagnostics"] if d["code"] == "Buzzword"]
        self.assertEqual(len(buzzwords), 2 * (BURST // 2 % 7 + 1))  # two in each copy of BUZZ


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: test_transport.py <quillmark-lsp> [unittest options]")
    BINARY = sys.argv.pop(1)
    lsp_client.use_binary(BINARY)
    unittest.main(verbosity=2)
