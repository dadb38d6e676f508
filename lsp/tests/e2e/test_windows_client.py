"""End-to-end tests of quillmark-lsp.exe under Wine, driven as Windows editors drive it: file URIs
in the forms they send (VS Code's "file:///z%3A/...", others' "file:///Z:/...", escaped
non-ASCII names, UNC hosts), Windows paths in the settings and in the messages. The test's
temporary folder is reached through Wine's Z: drive.

Usage: test_windows_client.py <path to quillmark-lsp.exe> [unittest options]
"""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lsp_client  # noqa: E402
from lsp_client import LspProcess, file_uri, native_path  # noqa: E402

BINARY = None
PROFILES = 'profiles:\n  - name: docs\n    globs: ["docs/*"]\n    rules:\n      template_phrases: ["zebra crossing"]\n'
ZEBRA = "Look at the zebra crossing.\n"


def codes(published: dict) -> list:
    return [d["code"] for d in published["diagnostics"]]


def logs(messages: list) -> list:
    return [(m["params"]["type"], m["params"]["message"]) for m in messages if m.get("method") == "window/logMessage"]


class WindowsClient(unittest.TestCase):
    def setUp(self):
        self.server = LspProcess(BINARY)
        self.addCleanup(self.server.close)
        workspace = tempfile.TemporaryDirectory(prefix="quillmark-win-")
        self.addCleanup(workspace.cleanup)
        self.root = pathlib.Path(workspace.name)

    def tearDown(self):
        self.assertEqual(self.server.finish(), (0, ""))

    def write(self, relative: str, content: str) -> pathlib.Path:
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(content, encoding="utf-8")
        return path

    def test_drive_letter_spellings_name_one_folder(self):
        # The root in VS Code's spelling, documents and the saved file in others: the profile is
        # chosen by the workspace-relative path, and the save reloads the configuration.
        s = self.server
        config = self.write("vorne-style.yml", PROFILES)
        s.initialize(root_uri=file_uri(self.root, drive="z%3A"))
        shown = "z:" + native_path(config)[2:]  # the drive as the root URI spelled it
        self.assertIn((3, "Quillmark config loaded: " + shown), logs(s.init_messages))
        s.open(file_uri(self.root / "docs" / "a.md", drive="Z:"), ZEBRA)
        self.assertIn("Template", codes(s.next_publish()))
        s.open(file_uri(self.root / "a.md", drive="Z:"), ZEBRA)
        self.assertNotIn("Template", codes(s.next_publish()))
        s.notify("textDocument/didSave", {"textDocument": {"uri": file_uri(config, drive="Z%3a")}})
        self.assertEqual(logs(s.sync()), [(3, "Quillmark config loaded: " + shown)])
        # Windows names do not distinguish letter case: the file spelled otherwise is the same
        # file, and its save reloads too; a file of another name is another file.
        elsewhere = pathlib.Path(str(self.root).upper())
        for name, reloads in [("Vorne-Style.YML", True), ("vorne-style.yaml", False)]:
            with self.subTest(name=name):
                s.notify("textDocument/didSave", {"textDocument": {"uri": file_uri(elsewhere / name, drive="z:")}})
                self.assertEqual(logs(s.sync()), [(3, "Quillmark config loaded: " + shown)] if reloads else [])

    def test_folders_spelled_in_another_letter_case_lie_under_the_root(self):
        # Windows names do not distinguish letter case: the document's folders spelled otherwise
        # than the root's are the root's, and the globs see the document's own spelling.
        s = self.server
        config = self.write("Notes/vorne-style.yml", PROFILES)
        s.initialize(root_uri=file_uri(self.root / "Notes"))
        self.assertIn((3, "Quillmark config loaded: " + native_path(config)), logs(s.init_messages))
        elsewhere = pathlib.Path(str(self.root).upper()) / "notes"
        s.open(file_uri(elsewhere / "docs" / "doc.md"), ZEBRA)
        self.assertIn("Template", codes(s.next_publish()))
        s.open(file_uri(elsewhere / "Docs" / "doc.md"), ZEBRA)
        self.assertNotIn("Template", codes(s.next_publish()))

    def test_names_outside_ascii_survive(self):
        s = self.server
        folder = "caf\u00e9 \u65e5\u672c"
        config = self.write(folder + "/vorne-style.yml", "limits: 5\n")
        root_uri = file_uri(self.root / folder)
        self.assertIn("caf%C3%A9%20%E6%97%A5%E6%9C%AC", root_uri)
        s.initialize(root_uri=root_uri)
        self.assertEqual(
            logs(s.init_messages)[0],
            (1, "Failed to load config: Invalid config structure in %s: invalid type: integer `5`, expected struct Limits" % native_path(config)),
        )
        self.write(folder + "/vorne-style.yml", PROFILES)
        s.notify("workspace/didChangeConfiguration", {"settings": {"configPath": native_path(config)}})
        self.assertEqual(logs(s.sync())[-1], (3, "Quillmark config loaded: " + native_path(config)))
        s.open(file_uri(self.root / folder / "docs" / "r\u00e9sum\u00e9.md"), ZEBRA)
        self.assertIn("Template", codes(s.next_publish()))

    def test_configuration_path_in_windows_form(self):
        # A relative configPath with backslashes, against the root; the message shows the
        # Windows form.
        s = self.server
        config = self.write("cfg/lint.yml", "limits: [\n")
        s.initialize(root_uri=file_uri(self.root), options={"configPath": "cfg\\lint.yml"})
        first = logs(s.init_messages)[0]
        self.assertTrue(first[1].startswith("Failed to load config: Failed to parse YAML %s: " % native_path(config)), first)

    def test_uris_without_a_local_path_are_still_analysed(self):
        # A UNC host and a path without a drive give no file path; the document is analysed all
        # the same, with the default profile.
        s = self.server
        s.initialize(root_uri=file_uri(self.root))
        for uri in ["file://server/share/docs/a.md", "file:///docs/a.md"]:
            s.open(uri, "We leverage synergy.\n")
            published = s.next_publish(uri)
            self.assertEqual(codes(published), ["Buzzword", "Buzzword"], uri)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: test_windows_client.py <quillmark-lsp.exe> [unittest options]")
    BINARY = sys.argv.pop(1)
    lsp_client.use_binary(BINARY)
    if not lsp_client.WINDOWS:
        sys.exit("test_windows_client.py drives the Windows executable only")
    unittest.main(verbosity=2)
