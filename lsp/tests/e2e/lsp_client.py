"""A small Language Server Protocol client for driving quillmark-lsp in tests.

Every read is bounded by a timeout, so a server that hangs or stays silent fails the test
instead of blocking it.

The server may be the Windows executable (a path ending in ".exe"): it then runs under Wine and
the client speaks to it as a Windows editor would, with Windows paths and file URIs that reach
the test's files through Wine's Z: drive (the whole Unix file system). `use_binary` chooses the
platform; `native_path` and `file_uri` follow it.
"""

import json
import os
import pathlib
import queue
import subprocess
import threading
import urllib.parse

TIMEOUT = 20.0
WINDOWS = False


def use_binary(binary: str):
    """Makes paths and URIs follow the platform of `binary`."""
    global WINDOWS
    WINDOWS = binary.lower().endswith(".exe")


def server_command(binary: str) -> list:
    return ["wine", binary] if binary.lower().endswith(".exe") else [binary]


def server_environment() -> dict:
    # Wine: of its debug output only its errors on standard error (a Wine start that fails says
    # why there), and no offer to install Mono or Gecko.
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all,err+all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return env


def native_path(path) -> str:
    """The absolute path as the server's platform writes it ("Z:\\tmp\\a" on Windows)."""
    path = os.path.abspath(str(path))
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def file_uri(path, drive: str = "Z:") -> str:
    """The file URI an editor on the server's platform sends for `path`; on Windows the drive
    may be spelled as editors do ("z%3A" is VS Code's form)."""
    if WINDOWS:
        return "file:///" + drive + urllib.parse.quote(os.path.abspath(str(path)))
    return pathlib.Path(path).as_uri()


class ServerGone(Exception):
    pass


def frame(body: bytes) -> bytes:
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def message(method: str, params=None, request_id=None) -> bytes:
    """One framed request (with an id) or notification, for writing several in one piece."""
    body = {"jsonrpc": "2.0", "method": method}
    if request_id is not None:
        body["id"] = request_id
    if params is not None:
        body["params"] = params
    return frame(json.dumps(body).encode())


def utf16_len(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


def position_of(text: str, needle: str, occurrence: int = 0) -> dict:
    """The protocol position (line, UTF-16 character) where `needle` starts in `text`."""
    index = -1
    for _ in range(occurrence + 1):
        index = text.index(needle, index + 1)
    before = text[:index]
    line = before.count("\n")
    line_start = before.rfind("\n") + 1
    return {"line": line, "character": utf16_len(before[line_start:])}


class LspProcess:
    def __init__(self, binary: str):
        self.proc = subprocess.Popen(
            server_command(binary),
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=server_environment(),
        )
        self.problem = None  # what was wrong with the output, when it was
        self.stderr_text = None  # standard error, once read after the end
        self.messages: "queue.Queue[object]" = queue.Queue()
        self.next_id = 1000
        self.reader = threading.Thread(target=self._read_loop, daemon=True)
        self.reader.start()

    # -- transport ------------------------------------------------------------------------------

    def _read_loop(self):
        stream = self.proc.stdout
        try:
            while True:
                length = None
                while True:
                    line = stream.readline()
                    if not line:
                        raise EOFError
                    # Exactly one CR LF per header line: a text-mode stream would have turned
                    # it into CR CR LF.
                    if not line.endswith(b"\r\n") or b"\r" in line[:-2]:
                        self.problem = "header line %r is not ended by one CR LF" % line
                        raise EOFError
                    line = line[:-2]
                    if not line:
                        break
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                body = stream.read(length)
                if len(body) != length:
                    self.problem = "the output ended inside a body (%d of %d bytes)" % (len(body), length)
                    raise EOFError
                try:
                    self.messages.put(json.loads(body))
                except ValueError:
                    self.problem = "a body that is not JSON: %r" % body[:200]
                    raise
        except (EOFError, ValueError, OSError):
            self.messages.put(ServerGone())

    def send_raw(self, data: bytes):
        # A server that has ended takes no input; the next read reports how it ended.
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def send(self, message: dict):
        self.send_raw(frame(json.dumps(message).encode()))

    def recv(self, timeout: float = TIMEOUT) -> dict:
        try:
            message = self.messages.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no message from the server within %.0f s" % timeout) from None
        if isinstance(message, ServerGone):
            self.messages.put(message)
            raise AssertionError(self.problem or "the server closed its output (%s)" % self.how_it_ended())
        return message

    def how_it_ended(self) -> str:
        """The exit status and standard error of a server that closed its output, for failure
        messages: a process that wrote nothing at all says there why (under Wine: Wine's own
        errors, such as a start that failed)."""
        try:
            status = self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return "the process is still running"
        return "exit status %d, standard error %r" % (status, self.standard_error())

    def standard_error(self) -> str:
        """Everything the ended server wrote to standard error (read once, then kept)."""
        if self.stderr_text is None:
            self.stderr_text = self.proc.stderr.read().decode(errors="replace")
        return self.stderr_text

    # -- protocol helpers -----------------------------------------------------------------------

    def notify(self, method: str, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method: str, params=None, request_id=None) -> int:
        if request_id is None:
            request_id = self.next_id
            self.next_id += 1
        message = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return request_id

    def until_answer(self, request_id) -> tuple:
        """Reads up to the answer of `request_id`; returns (answer, notifications before it)."""
        seen = []
        while True:
            message = self.recv()
            if "method" not in message and message.get("id") == request_id:
                return message, seen
            seen.append(message)

    def call(self, method: str, params=None) -> dict:
        answer, seen = self.until_answer(self.request(method, params))
        self.pending_notifications = seen
        return answer

    def sync(self) -> list:
        """Everything the server sent up to now: the answer to a request that no handler serves
        marks the end, since the server answers and notifies strictly in arrival order."""
        _, seen = self.until_answer(self.request("quillmark/sync"))
        return seen

    def initialize(self, root_uri=None, options=None, folders=None) -> dict:
        params = {"processId": None, "capabilities": {}, "rootUri": root_uri}
        if options is not None:
            params["initializationOptions"] = options
        if folders is not None:
            params["workspaceFolders"] = folders
        answer = self.call("initialize", params)
        self.init_messages = self.pending_notifications  # sent while initialize ran
        self.notify("initialized", {})
        return answer

    def open(self, uri: str, text: str, version: int = 1, language: str = "markdown"):
        self.notify(
            "textDocument/didOpen",
            {"textDocument": {"uri": uri, "languageId": language, "version": version, "text": text}},
        )

    def change(self, uri: str, version: int, *texts: str):
        self.notify(
            "textDocument/didChange",
            {"textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": t} for t in texts]},
        )

    def next_publish(self, uri: str = None) -> dict:
        while True:
            message = self.recv()
            if message.get("method") == "textDocument/publishDiagnostics":
                if uri is None or message["params"]["uri"] == uri:
                    return message["params"]

    def exit_code(self, timeout: float = TIMEOUT) -> int:
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the server did not end") from None

    def finish(self) -> tuple:
        """Ends the input and returns (exit status, standard error) once the server has ended."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        status = self.exit_code()
        return status, self.standard_error()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
