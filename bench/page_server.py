"""Serves the built page to Chromium on 127.0.0.1 with a stand-in for the
native core: a script put first into index.html routes the page's calls to
this server, which answers them like the real program would on an idle
machine and notes the calls the benchmarks wait for (the page showing its
window, the status item's states)."""

import json
import mimetypes
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

FAKE_CORE = b"""<script>
window.webkit = { messageHandlers: { okaylight: { postMessage: (message) =>
  fetch('/call', { method: 'POST', body: JSON.stringify(message) })
    .then((r) => r.json())
    .then((a) => ('error' in a ? Promise.reject(new Error(a.error)) : a.value)) } } };
</script>"""


class PageServer:
    def __init__(self, dist, active_network):
        self.dist = Path(dist)
        self.active_network = active_network
        self.settings = None  # the stored record the page loads, or None for a first start
        self.events = []  # (monotonic time, cmd, args)
        self.lock = threading.Lock()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                file = (server.dist / path.lstrip("/")).resolve()
                if path == "/":
                    file = server.dist / "index.html"
                if not file.is_file() or server.dist.resolve() not in file.parents:
                    self.send_error(404)
                    return
                body = file.read_bytes()
                if file.name == "index.html":
                    body = body.replace(b"<head>", b"<head>" + FAKE_CORE, 1)
                self._send(body, mimetypes.guess_type(file.name)[0] or "application/octet-stream")

            def do_POST(self):
                message = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                answer = server.answer(message.get("cmd", ""), message.get("args") or {})
                self._send(json.dumps(answer).encode(), "application/json")

            def _send(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self._http = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self._http.server_port}/"
        threading.Thread(target=self._http.serve_forever, daemon=True).start()

    def answer(self, cmd, args):
        with self.lock:
            self.events.append((time.monotonic(), cmd, args))
        if cmd == "store:get":
            stored = self.settings is not None and args.get("key") == "settings"
            return {"value": {"exists": stored, "value": self.settings if stored else None}}
        answers = {
            "camera_in_use": False,
            "autostart_enabled": False,
            "active_network": self.active_network,
        }
        return {"value": answers.get(cmd)}

    def reset(self, settings):
        with self.lock:
            self.settings = settings
            self.events = []

    def first(self, cmd, since=0.0, state=None):
        """The time of the first call of `cmd` after `since` (with that state), or None."""
        with self.lock:
            for at, name, args in self.events:
                if at >= since and name == cmd and (state is None or args.get("state") == state):
                    return at
        return None

    def last_state(self):
        with self.lock:
            states = [args.get("state") for _, name, args in self.events if name == "set_tray_state"]
        return states[-1] if states else None

    def close(self):
        self._http.shutdown()
