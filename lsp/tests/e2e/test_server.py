"""End-to-end tests: the built quillmark-lsp driven over its standard input and output.

Usage: test_server.py <path to quillmark-lsp> [unittest options]
"""

import json
import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lsp_client  # noqa: E402
from lsp_client import LspProcess, file_uri, frame, native_path, position_of, utf16_len  # noqa: E402

BINARY = None
BUZZ = "We leverage synergy.\n"


def codes(published: dict) -> list:
    return [d["code"] for d in published["diagnostics"]]


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.server = LspProcess(BINARY)
        self.addCleanup(self.server.close)
        self.addCleanup(self.check_clean_end, self.server)
        self.workspace = tempfile.TemporaryDirectory(prefix="quillmark-e2e-")
        self.addCleanup(self.workspace.cleanup)
        self.root = pathlib.Path(self.workspace.name)

    def check_clean_end(self, server: LspProcess):
        # The server writes nothing to standard error; sanitizer reports would land there.
        status, stderr = server.finish()
        self.assertEqual((status, stderr), (0, ""))

    def write(self, name: str, content: str) -> pathlib.Path:
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(content, encoding="utf-8")
        return path

    def uri(self, name: str) -> str:
        return file_uri(self.root / name)

    def logs(self, messages: list) -> list:
        return [(m["params"]["type"], m["params"]["message"]) for m in messages if m.get("method") == "window/logMessage"]

    def publishes(self, messages: list) -> list:
        return [m["params"] for m in messages if m.get("method") == "textDocument/publishDiagnostics"]


class Lifecycle(ServerTest):
    def test_initialize_answer_and_lifecycle_errors(self):
        s = self.server
        self.assertEqual(s.call("textDocument/codeAction", {})["error"]["code"], -32002)
        s.open("file:///w/early.md", BUZZ)  # dropped before initialize
        answer = s.initialize()
        self.assertEqual(
            answer["result"],
            {
                "capabilities": {
                    "textDocumentSync": 1,
                    "codeActionProvider": {"codeActionKinds": ["quickfix", "refactor"], "resolveProvider": False},
                },
                "serverInfo": {"name": "Quillmark Language Server", "version": "0.1.74"},
            },
        )
        self.assertEqual(self.logs(s.sync()), [(3, "Quillmark LSP initialized")])
        self.assertEqual(s.call("initialize", {"capabilities": {}})["error"]["code"], -32600)
        self.assertEqual(s.call("textDocument/hover", {})["error"], {"code": -32601, "message": "Method not found"})
        self.assertEqual(s.call("custom/unknown", {})["error"]["code"], -32601)
        s.notify("custom/notification", {})
        early = {"textDocument": {"uri": "file:///w/early.md"}, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}, "context": {"diagnostics": [{"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1}}, "message": "m", "source": "quillmark"}]}}
        self.assertIsNone(s.call("textDocument/codeAction", early)["result"])
        self.assertEqual(s.sync(), [])
        self.assertEqual(s.call("shutdown")["result"], None)
        self.assertEqual(s.call("textDocument/codeAction", early)["error"]["code"], -32600)
        s.change("file:///w/early.md", 2, BUZZ)
        self.assertEqual(s.sync(), [])
        self.assertEqual(s.call("shutdown")["error"]["code"], -32600)
        s.notify("exit")
        self.assertEqual(s.exit_code(), 0)

    def test_exit_without_shutdown_and_end_of_input(self):
        self.server.notify("exit")
        self.assertEqual(self.server.exit_code(), 0)
        other = LspProcess(BINARY)
        self.addCleanup(other.close)
        other.initialize()
        self.assertEqual(other.finish(), (0, ""))

    def test_initialize_with_params_that_do_not_decode_leaves_it_uninitialized(self):
        s = self.server
        self.assertEqual(s.call("initialize", {"rootUri": 5, "capabilities": {}})["error"]["code"], -32602)
        self.assertEqual(s.call("textDocument/codeAction", {})["error"]["code"], -32002)
        self.assertIn("result", s.initialize())


class Framing(ServerTest):
    def test_malformed_messages_get_answers_and_the_server_goes_on(self):
        s = self.server
        s.send_raw(frame(b"{not json"))
        self.assertEqual(s.recv()["error"]["code"], -32700)
        s.send_raw(frame(b"[1]"))
        self.assertEqual(s.recv()["error"]["code"], -32600)
        s.send_raw(frame(b'{"jsonrpc":"2.0","id":3}'))
        answer = s.recv()
        self.assertEqual((answer["id"], answer["error"]["code"]), (3, -32600))
        s.send_raw(b"Content-Type: application/json\r\n\r\n")  # no Content-Length
        self.assertEqual(s.recv()["error"]["code"], -32700)
        s.send_raw(frame(b"[" * 100000 + b"]" * 100000))
        self.assertEqual(s.recv()["error"]["code"], -32700)
        s.send_raw(b"Content-Length: 5\r\n\r\n" + b'{"jsonrpc":"2.0"}')  # too short: resynchronises
        self.assertEqual(s.recv()["error"]["code"], -32700)
        self.assertIn("result", s.initialize())
        s.send_raw(b'Content-Length: 100\r\n\r\n{"jsonrpc"')  # short body, then the end of input
        s.proc.stdin.close()
        self.assertEqual(s.exit_code(), 0)

    def test_notifications_whose_params_do_not_decode_are_dropped(self):
        s = self.server
        s.initialize()
        s.sync()
        document = {"uri": "file:///w/a.md", "languageId": "markdown", "version": "one", "text": BUZZ}
        s.notify("textDocument/didOpen", {"textDocument": document})
        s.notify("textDocument/didChange", {"textDocument": {"uri": "file:///w/a.md", "version": 2}})
        s.notify("textDocument/didClose", {"textDocument": {"uri": 5}})
        s.notify("workspace/didChangeConfiguration", {})
        self.assertEqual(s.sync(), [])
        s.open("file:///w/a.md", BUZZ)  # the server goes on
        self.assertEqual(len(s.next_publish()["diagnostics"]), 2)

    def test_one_message_split_across_writes(self):
        body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}).encode()
        data = frame(body)
        for i in range(0, len(data), 7):
            self.server.send_raw(data[i : i + 7])
        self.assertIn("result", self.server.recv())


class Documents(ServerTest):
    def test_publish_on_open_change_close_with_versions(self):
        s = self.server
        s.initialize()
        uri = "file:///w/a.md"
        s.open(uri, BUZZ, version=4)
        published = s.next_publish(uri)
        self.assertEqual(published["version"], 4)
        self.assertEqual(codes(published), ["Buzzword", "Buzzword"])
        first = published["diagnostics"][0]
        self.assertEqual(first["source"], "quillmark")
        self.assertTrue(first["message"].startswith("[buzzword] "), first["message"])
        self.assertIn(" \u2192 ", first["message"])  # leverage has a suggestion
        self.assertEqual(first["range"]["start"], position_of(BUZZ, "leverage"))

        s.change(uri, 5, "ignored first change", "Plain words.\n")
        published = s.next_publish(uri)
        self.assertEqual((published["version"], published["diagnostics"]), (5, []))
        s.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 9}, "contentChanges": []})
        self.assertEqual(s.next_publish(uri)["version"], 5)

        s.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(s.next_publish(uri), {"uri": uri, "diagnostics": []})
        s.notify("textDocument/didClose", {"textDocument": {"uri": "file:///w/never.md"}})
        self.assertEqual(s.next_publish(), {"uri": "file:///w/never.md", "diagnostics": []})

    def test_agent_instruction_files_are_skipped(self):
        s = self.server
        s.initialize()
        for uri, skipped in [
            ("file:///w/.Claude/notes.md", True),
            ("file:///w/docs/CLAUDE.md", True),
            ("file:///w/Agent.md", True),
            ("file:///w/AGENTS.md", False),
            ("file:///w/.claude.md", False),
        ]:
            s.open(uri, BUZZ, version=2)
            published = s.next_publish(uri)
            self.assertEqual(published["version"], 2)
            self.assertEqual(published["diagnostics"] == [], skipped, uri)

    def test_utf16_positions_with_astral_characters_and_crlf(self):
        s = self.server
        s.initialize()
        text = "\U0001F600\U0001F600 caf\u00e9 leverage it.\r\nAnd \U0001F680 synergy \u2192 here.\r\n"
        s.open("file:///w/u.md", text)
        diagnostics = s.next_publish()["diagnostics"]
        starts = [d["range"]["start"] for d in diagnostics]
        self.assertIn(position_of(text, "leverage"), starts)
        self.assertIn(position_of(text, "synergy"), starts)
        synergy = next(d for d in diagnostics if d["range"]["start"] == position_of(text, "synergy"))
        self.assertEqual(synergy["range"]["end"], position_of(text, " \u2192"))

    def test_unpaired_surrogate_escapes_read_as_replacement_characters(self):
        # JSON text from an editor built on JavaScript strings: \ud800 has no partner.
        s = self.server
        s.initialize()
        uri = "file:///w/s.md"
        text = "We leverage \ud800 synergy.\n\udc00 More synergy.\n"
        s.open(uri, text)
        published = s.next_publish(uri)
        read = text.replace("\ud800", "\ufffd").replace("\udc00", "\ufffd")  # one UTF-16 unit each
        starts = [d["range"]["start"] for d in published["diagnostics"]]
        self.assertEqual(starts, [position_of(read, "leverage"), position_of(read, "synergy"), position_of(read, "synergy", 1)])
        diagnostic = published["diagnostics"][1]
        answer = s.call("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": diagnostic["range"], "context": {"diagnostics": [diagnostic]}})
        self.assertEqual(len(answer["result"]), 2)  # the document was stored

    def test_any_language_and_non_file_uris_are_analysed(self):
        s = self.server
        s.initialize()
        s.open("untitled:Untitled-1", BUZZ, language="plaintext")
        self.assertEqual(len(s.next_publish()["diagnostics"]), 2)

    def test_uris_go_back_as_the_client_sent_them(self):
        # A client matches diagnostics and edits to its document by the exact URI text: one sent
        # with a space and a non-ASCII letter unescaped comes back the same, not re-escaped.
        s = self.server
        s.initialize()
        uri = "file:///w/my notes/caf\u00e9.md"
        s.open(uri, BUZZ)
        published = s.next_publish()
        self.assertEqual(published["uri"], uri)
        diagnostic = published["diagnostics"][0]
        answer = s.call("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": diagnostic["range"], "context": {"diagnostics": [diagnostic]}})
        self.assertEqual([list(a["edit"]["changes"]) for a in answer["result"]], [[uri], [uri]])
        s.notify("workspace/didChangeConfiguration", {"settings": {}})
        self.assertEqual(s.next_publish()["uri"], uri)
        s.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(s.next_publish()["uri"], uri)

    def test_category_filter_from_initialization_options_and_changes(self):
        s = self.server
        s.initialize(options={"disableCategories": ["buzzword"]})
        s.open("file:///w/a.md", BUZZ)
        self.assertNotIn("Buzzword", codes(s.next_publish()))
        s.notify("workspace/didChangeConfiguration", {"settings": {"onlyCategories": ["Buzzword"]}})
        self.assertEqual(codes(s.next_publish()), ["Buzzword", "Buzzword"])
        s.notify("workspace/didChangeConfiguration", {"settings": {"onlyCategories": "buzzword"}})
        self.assertEqual(codes(s.next_publish()), ["Buzzword", "Buzzword"])  # filter reset: all pass

    def test_cancel_of_a_queued_request(self):
        s = self.server
        s.initialize()
        s.open("file:///w/a.md", BUZZ)
        s.sync()
        action = {
            "textDocument": {"uri": "file:///w/a.md"},
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}},
            "context": {"diagnostics": []},
        }
        # The request and its cancellation in one write: the server queues both together, so the
        # cancellation is always seen before the request would start.
        s.send_raw(
            frame(json.dumps({"jsonrpc": "2.0", "id": 77, "method": "textDocument/codeAction", "params": action}).encode())
            + frame(json.dumps({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 77}}).encode())
        )
        answer, _ = s.until_answer(77)
        self.assertEqual(answer["error"], {"code": -32800, "message": "Canceled"})
        s.notify("$/cancelRequest", {"id": 77})  # already answered: nothing happens
        self.assertEqual(s.sync(), [])


class Configuration(ServerTest):
    PROFILES = (
        "profiles:\n"
        "  - name: docs\n"
        "    globs: [\"docs/*\"]\n"
        "    rules:\n"
        "      template_phrases: [\"zebra crossing\"]\n"
    )
    ZEBRA = "Look at the zebra crossing.\n"

    def test_profiles_by_path_and_forced_profile(self):
        s = self.server
        path = self.write("vorne-style.yml", self.PROFILES)
        s.initialize(root_uri=self.uri(""))
        self.assertIn((3, "Quillmark config loaded: " + native_path(path)), self.logs(s.init_messages))
        s.open(self.uri("docs/a.md"), self.ZEBRA)
        self.assertIn("Template", codes(s.next_publish()))
        s.open(self.uri("a.md"), self.ZEBRA)
        self.assertNotIn("Template", codes(s.next_publish()))
        s.notify("workspace/didChangeConfiguration", {"settings": {"profile": "docs"}})
        published = {p["uri"]: codes(p) for p in self.publishes(s.sync())}
        self.assertIn("Template", published[self.uri("a.md")])
        s.notify("workspace/didChangeConfiguration", {"settings": {"profile": "nope"}})
        published = {p["uri"]: codes(p) for p in self.publishes(s.sync())}
        self.assertNotIn("Template", published[self.uri("docs/a.md")])

    def test_load_failures_are_logged_and_keep_the_answer(self):
        s = self.server
        path = self.write("vorne-style.yml", "limits: [1, 2\n")
        answer = s.initialize(root_uri=self.uri(""))
        self.assertEqual(answer["result"]["capabilities"]["textDocumentSync"], 1)
        logs = self.logs(s.init_messages + s.sync())
        self.assertEqual(logs[0][0], 1)
        self.assertTrue(logs[0][1].startswith("Failed to load config: Failed to parse YAML %s: " % native_path(path)), logs)
        self.assertEqual(logs[1], (3, "Quillmark LSP initialized"))

        (self.root / "dir.yml").mkdir()
        s.notify("workspace/didChangeConfiguration", {"settings": {"configPath": "dir.yml"}})
        logs = self.logs(s.sync())
        self.assertTrue(logs[0][1].startswith("Failed to reload config: Failed to read %s: " % native_path(self.root / "dir.yml")), logs)

        self.write("bad.yml", "limits: 3\n")
        s.notify("workspace/didChangeConfiguration", {"settings": {"configPath": native_path(self.root / "bad.yml")}})
        logs = self.logs(s.sync())
        self.assertTrue(logs[0][1].startswith("Failed to reload config: Invalid config structure in %s: " % native_path(self.root / "bad.yml")), logs)

    def test_without_root_nothing_is_loaded(self):
        s = self.server
        path = self.write("vorne-style.yml", "limits: [\n")
        s.initialize(options={"configPath": native_path(path)})
        self.assertEqual(self.logs(s.init_messages + s.sync()), [(3, "Quillmark LSP initialized")])
        s.open("file:///w/a.md", BUZZ)
        self.assertEqual(len(self.publishes(s.sync())), 1)
        s.notify("textDocument/didSave", {"textDocument": {"uri": file_uri(path)}})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [])
        self.assertEqual(len(self.publishes(messages)), 1)  # the re-analysis

    def test_reload_on_save_configuration_change_and_watched_files(self):
        s = self.server
        config = self.write("vorne-style.yml", "buzzwords:\n  throttle: [zebra]\n")
        s.initialize(root_uri=self.uri(""))
        s.open(self.uri("a.md"), "A zebra met synergy.\n")
        self.assertEqual(len(s.next_publish()["diagnostics"]), 1)
        s.sync()

        self.write("vorne-style.yml", "buzzwords:\n  throttle: [zebra, synergy]\n")
        s.notify("textDocument/didSave", {"textDocument": {"uri": self.uri("vorne-style.yml")}})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [(3, "Quillmark config loaded: %s" % native_path(config))])
        self.assertEqual([len(p["diagnostics"]) for p in self.publishes(messages)], [2])

        self.write("vorne-style.yml", "buzzwords:\n  throttle: []\n")
        s.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": self.uri("x.md"), "type": 2}, {"uri": self.uri("vorne-style.yml"), "type": 2}, {"uri": self.uri("vorne-style.yml"), "type": 2}]})
        messages = s.sync()
        self.assertEqual(len(self.logs(messages)), 1)
        self.assertEqual([len(p["diagnostics"]) for p in self.publishes(messages)], [0])

        config.unlink()
        s.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": self.uri("vorne-style.yml"), "type": 3}]})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [(3, "Quillmark config loaded: %s" % native_path(config))])
        self.assertEqual([codes(p) for p in self.publishes(messages)], [["Buzzword"]])  # defaults: synergy

        self.write("vorne-style.yml", "buzzwords: [\n")
        s.notify("workspace/didChangeConfiguration", {"settings": None})
        messages = s.sync()
        self.assertTrue(self.logs(messages)[0][1].startswith("Failed to reload config: Failed to parse YAML "))
        self.assertEqual(len(self.publishes(messages)), 1)



@unittest.skipUnless(hasattr(os, "mkfifo"), "needs FIFOs and /dev/zero")
class HostileConfigFiles(ServerTest):
    """Configuration files from an untrusted repository: a file that never ends, a FIFO, a huge
    file. Each is refused quickly, logged like any other load failure, and the previous
    configuration stays in place."""

    GOOD = "buzzwords:\n  throttle: [zebra]\n"
    TEXT = "A zebra met synergy.\n"

    def fifo(self, name: str) -> pathlib.Path:
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(path)
        return path

    def link(self, name: str, target) -> pathlib.Path:
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.symlink_to(target)
        return path

    def sparse(self, name: str, size: int) -> pathlib.Path:
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "wb") as f:
            f.truncate(size)
        return path

    def flagged(self, messages: list) -> list:
        """The start of every diagnostic, per publication."""
        return [[d["range"]["start"] for d in p["diagnostics"]] for p in self.publishes(messages)]

    def test_initialize_refuses_files_that_never_end_block_or_are_too_large(self):
        # Each case in its own workspace folder, with its own server.
        cases = [
            ("link to /dev/zero", lambda: self.link("1/vorne-style.yml", "/dev/zero"), None, "not a regular file"),
            ("configPath /dev/zero", lambda: pathlib.Path("/dev/zero"), {"configPath": "/dev/zero"}, "not a regular file"),
            ("FIFO", lambda: self.fifo("3/vorne-style.yml"), None, "not a regular file"),
            ("link to a FIFO", lambda: self.link("4/vorne-style.yml", self.fifo("4/pipe")), None, "not a regular file"),
            ("16 MiB + 1", lambda: self.sparse("5/vorne-style.yml", (16 << 20) + 1), None, "larger than 16 MiB"),
        ]
        for number, (name, make, options, cause) in enumerate(cases, 1):
            with self.subTest(name):
                if lsp_client.WINDOWS and cause == "not a regular file":
                    self.skipTest("Unix devices and FIFOs: Windows has none (under Wine they read as missing)")
                (self.root / str(number)).mkdir(exist_ok=True)
                path = make()
                s = LspProcess(BINARY)
                self.addCleanup(s.close)
                answer = s.initialize(root_uri=self.uri(str(number)), options=options)
                self.assertIn("result", answer)
                self.assertEqual(
                    self.logs(s.init_messages + s.sync()),
                    [(1, "Failed to load config: Failed to read %s: %s" % (native_path(path), cause)), (3, "Quillmark LSP initialized")],
                )
                s.open(self.uri("%d/a.md" % number), self.TEXT)
                self.assertEqual(codes(s.next_publish()), ["Buzzword"])  # the compiled-in defaults: synergy
                self.assertEqual(s.finish(), (0, ""))

    def test_a_file_of_exactly_16_mib_is_read(self):
        path = self.sparse("vorne-style.yml", 16 << 20)  # zero bytes: read, then refused by YAML
        s = self.server
        s.initialize(root_uri=self.uri(""))
        logs = self.logs(s.init_messages)
        self.assertTrue(logs[0][1].startswith("Failed to load config: Failed to parse YAML %s: " % native_path(path)), logs)

    def test_every_reload_trigger_refuses_them_and_keeps_the_previous_configuration(self):
        if lsp_client.WINDOWS:
            self.skipTest("Unix devices and FIFOs: Windows has none")
        s = self.server
        config = self.write("vorne-style.yml", self.GOOD)
        s.initialize(root_uri=self.uri(""))
        s.open(self.uri("a.md"), self.TEXT)
        self.assertEqual(self.flagged(s.sync()), [[position_of(self.TEXT, "zebra")]])  # not synergy
        refused = (1, "Failed to reload config: Failed to read %s: not a regular file" % config)

        config.unlink()
        self.fifo(config.name)
        s.notify("textDocument/didSave", {"textDocument": {"uri": self.uri("vorne-style.yml")}})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [refused])
        self.assertEqual(self.flagged(messages), [[position_of(self.TEXT, "zebra")]])

        config.unlink()
        self.link(config.name, "/dev/zero")
        s.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": self.uri("vorne-style.yml"), "type": 2}]})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [refused])
        self.assertEqual(self.flagged(messages), [[position_of(self.TEXT, "zebra")]])

        s.notify("workspace/didChangeConfiguration", {"settings": {"configPath": "/dev/zero"}})
        messages = s.sync()
        self.assertEqual(self.logs(messages), [(1, "Failed to reload config: Failed to read /dev/zero: not a regular file")])
        self.assertEqual(self.flagged(messages), [[position_of(self.TEXT, "zebra")]])


class CodeActions(ServerTest):
    def test_quick_fixes_apply_and_silence_the_finding(self):
        s = self.server
        s.initialize()
        uri = "file:///w/a.md"
        text = "Intro line.\r\n\U0001F600 We leverage it.\r\nLast line.\r\n"
        s.open(uri, text)
        diagnostic = s.next_publish()["diagnostics"][0]
        answer = s.call(
            "textDocument/codeAction",
            {"textDocument": {"uri": uri}, "range": diagnostic["range"], "context": {"diagnostics": [diagnostic, dict(diagnostic, source="other")]}},
        )
        actions = answer["result"]
        self.assertEqual([a["title"] for a in actions], ["Ignore this line (Quillmark)", "Disable Quillmark from here"])
        for action in actions:
            self.assertEqual(action["kind"], "quickfix")
            self.assertEqual(action["diagnostics"], [diagnostic])
            self.assertFalse(action["isPreferred"])
        ignore = actions[0]["edit"]["changes"][uri][0]
        line = text.split("\r\n")[1]
        self.assertEqual(ignore["range"]["start"], {"line": 1, "character": utf16_len(line)})  # before the CR
        self.assertEqual(ignore["newText"], " <!-- qzr:ignore-line -->")
        off = actions[1]["edit"]["changes"][uri][0]
        # The directive line ends with CR LF like every line of this document.
        self.assertEqual(off, {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 0}}, "newText": "<!-- qzr:off -->\r\n"})

        lines = text.split("\r\n")
        lines[1] += ignore["newText"]
        s.change(uri, 2, "\r\n".join(lines))
        self.assertEqual(s.next_publish()["diagnostics"], [])

        lines = text.split("\r\n")
        lines[1] = off["newText"] + lines[1]
        s.change(uri, 3, "\r\n".join(lines))
        self.assertEqual(s.next_publish()["diagnostics"], [])

    def test_null_for_unknown_documents_and_foreign_diagnostics(self):
        s = self.server
        s.initialize()
        s.open("file:///w/a.md", "text\n")
        d = {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1}}, "message": "m", "source": "Quillmark"}
        for uri, diagnostics in [("file:///w/a.md", [d]), ("file:///w/a.md", []), ("file:///w/b.md", [dict(d, source="quillmark")])]:
            answer = s.call("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": d["range"], "context": {"diagnostics": diagnostics}})
            self.assertIsNone(answer["result"])
        answer = s.call("textDocument/codeAction", {"textDocument": {"uri": "file:///w/a.md"}})
        self.assertEqual(answer["error"]["code"], -32602)


class RunawayPatterns(ServerTest):
    CONFIG = (
        "profile_defaults:\n"
        "  banned_headings: ['(a+)+$', 'intro']\n"
        "profiles:\n"
        "  - name: long\n"
        "    globs: ['long/*']\n"
        "    rules:\n"
        "      forbidden_patterns: ['(?:a|b)*[^ab]']\n"
    )
    # Patterns a backtracking engine runs away on, which the linear-time matcher reads in one
    # pass: every heading line ends in "!", so a backtracker tries every way of splitting the a's
    # of '(a+)+$' at every start; and the run of a's that ends the long document has it read
    # '(?:a|b)*[^ab]' to the end from every start. Checked: no pattern is stopped.
    HEADINGS = "# Intro\n\n" + "".join("# %s!\n\n" % ("a" * 40) for _ in range(50)) + "# aaa\n"
    LONG = "a" * 100000 + "!" + "a" * 100000

    def shown(self, messages: list) -> list:
        return [m["params"] for m in messages if m.get("method") == "window/showMessage"]

    def test_runaway_patterns_finish_with_their_true_findings(self):
        s = self.server
        self.write("vorne-style.yml", self.CONFIG)
        s.initialize(root_uri=self.uri(""))
        s.open(self.uri("a.md"), self.HEADINGS)
        s.open(self.uri("long/b.md"), self.LONG)
        messages = s.sync()
        self.assertEqual(self.shown(messages), [])
        published = {p["uri"]: p["diagnostics"] for p in self.publishes(messages)}
        banned = [d for d in published[self.uri("a.md")] if "disallowed pattern" in d["message"]]
        self.assertEqual([d["range"]["start"]["line"] for d in banned], [102, 0])  # pattern by pattern
        forbidden = [d for d in published[self.uri("long/b.md")] if "Forbidden pattern" in d["message"]]
        self.assertEqual([(d["range"]["start"]["character"], d["range"]["end"]["character"]) for d in forbidden],
                         [(0, 100001)])

    def test_patterns_that_need_backtracking_or_expand_too_far_fail_the_load(self):
        s = self.server
        cases = [
            ("forbidden_patterns: ['\\bfox(?=es)']", "lookahead `(?=` is not supported at offset 5 in pattern `\\bfox(?=es)`"),
            ("required_patterns: ['(\\w+) \\1']", "backreference `\\1` is not supported at offset 6 in pattern `(\\w+) \\1`"),
            ("forbidden_patterns: ['[\\s\\S]{0,20000}zzzq']",
             "pattern is too large: it expands to more than 10000 states"),
        ]
        self.write("vorne-style.yml", "profile_defaults:\n  " + cases[0][0] + "\n")
        s.initialize(root_uri=self.uri(""))
        for rules, expected in cases:
            with self.subTest(rules=rules):
                self.write("vorne-style.yml", "profile_defaults:\n  " + rules + "\n")
                s.notify("workspace/didChangeConfiguration", {"settings": {}})
                errors = [text for kind, text in self.logs(s.sync()) if kind == 1]
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(expected, errors[0])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: test_server.py <quillmark-lsp> [unittest options]")
    BINARY = sys.argv.pop(1)
    lsp_client.use_binary(BINARY)
    unittest.main(verbosity=2)
