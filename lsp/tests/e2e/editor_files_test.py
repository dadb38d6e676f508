"""Checks of the editor setups in editors/ that need no running editor: the Helix file parses
with the keys Helix reads, the Neovim files parse as Lua, and every setup quoted in the README
is the shipped file itself (the Neovim 0.7 and Emacs files also run in real clients in the
lsp_neovim and lsp_emacs tests).

Usage: editor_files_test.py [unittest options]
"""

import pathlib
import re
import shutil
import subprocess
import tomllib
import unittest

REPO = pathlib.Path(__file__).resolve().parents[3]
EDITORS = REPO / "editors"
SETTINGS = {"configPath", "profile", "onlyCategories", "enableCategories", "disableCategories"}


class HelixTest(unittest.TestCase):
    def setUp(self):
        path = EDITORS / "helix" / "languages.toml"
        try:
            self.toml = tomllib.loads(path.read_text(encoding="utf-8"))
        except tomllib.TOMLDecodeError as error:
            self.fail(f"Helix refuses {path.name}: {error}")

    def test_server_entry_starts_quillmark_with_known_settings(self):
        server = self.toml.get("language-server", {}).get("quillmark")
        self.assertIsNotNone(server, "no [language-server.quillmark]: Helix starts no Quillmark")
        self.assertEqual(server.get("command"), "quillmark-lsp", "Helix would start the wrong command")
        config = server.get("config", {})
        unknown = set(config) - SETTINGS
        self.assertFalse(unknown, f"settings the server ignores: {sorted(unknown)}")
        for key in (k for k in config if k.endswith("Categories")):
            self.assertIsInstance(config[key], list, f"{key} is not a list: the server ignores the setting")

    def test_markdown_uses_the_server(self):
        markdown = [entry for entry in self.toml.get("language", []) if entry.get("name") == "markdown"]
        self.assertEqual(len(markdown), 1,
                         "no single [[language]] entry for markdown: Quillmark never attaches")
        self.assertIn("quillmark", markdown[0].get("language-servers", []),
                      "markdown's language-servers does not name quillmark: no diagnostics in Helix")


class NeovimSyntaxTest(unittest.TestCase):
    def test_files_parse_as_lua(self):
        nvim = shutil.which("nvim")
        self.assertIsNotNone(nvim, "nvim is not installed (scripts/install-deps.sh installs it)")
        for path in sorted((EDITORS / "neovim").glob("*.lua")):
            with self.subTest(file=path.name):
                check = ("lua local _, e = loadfile([[%s]]) "
                         "if e then io.stderr:write(e) vim.cmd('cquit! 1') end" % path)
                command = [nvim, "--headless", "--clean", "-n", "-i", "NONE", "-u", "NONE",
                           "-c", check, "-c", "qall!"]
                result = subprocess.run(command, capture_output=True, text=True, timeout=30,
                                        stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 0, f"{path.name} does not parse: Neovim reports "
                                 f"a Lua error at start-up: {result.stderr}")


class ReadmeTest(unittest.TestCase):
    """What a user copies from the README is what the tests run."""

    FENCE = re.compile(r"^```(lua|elisp|toml)\n(.*?)^```$", re.MULTILINE | re.DOTALL)

    def setUp(self):
        readme = (REPO / "README.md").read_text(encoding="utf-8")
        start = readme.index("## Hooking it into an editor")
        end = readme.index("\n## ", start + 1)
        self.section = readme[start:end]
        self.files = sorted(p for p in EDITORS.rglob("*") if p.is_file())

    def test_every_quoted_setup_is_a_shipped_file(self):
        shipped = {p.read_text(encoding="utf-8"): p for p in self.files}
        for language, block in self.FENCE.findall(self.section):
            with self.subTest(block=block.splitlines()[0]):
                self.assertTrue(block in shipped,
                                f"a {language} setup in the README is not one of the files in editors/: "
                                "what users copy is not what the tests run")

    def test_every_shipped_file_is_named(self):
        for path in self.files:
            name = path.relative_to(REPO).as_posix()
            self.assertIn(f"`{name}`", self.section, f"the README's editor section does not point to {name}")


if __name__ == "__main__":
    unittest.main()
