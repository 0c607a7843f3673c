"""A small client of WebKit's WebDriver for the benchmarks that must call
the native side as the page does: WebKitWebDriver starts the program with
--automation and runs scripts in its page."""

import json
import socket
import subprocess
import time
import urllib.request


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    def __init__(self, binary, args, env, log=None):
        """`log`: an open file for the output of the driver and of the
        program it starts (which inherits it); by default dropped."""
        port = _free_port()
        self.url = f"http://127.0.0.1:{port}"
        output = log or subprocess.DEVNULL
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                       stdout=output, stderr=output)
        deadline = time.monotonic() + 10
        while True:
            try:
                urllib.request.urlopen(f"{self.url}/status", timeout=2)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        options = {"binary": binary, "args": ["--automation", *args]}
        try:
            answer = self._post("/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}})
        except OSError:
            self.driver.terminate()
            self.driver.wait(timeout=30)
            raise
        self.session = answer["sessionId"]

    def _post(self, path, body):
        request = urllib.request.Request(self.url + path, json.dumps(body).encode(),
                                         {"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as response:
            return json.load(response)["value"]

    def script(self, source):
        """Runs `source` in the page; it calls `done` with its result."""
        return self._post(f"/session/{self.session}/execute/async",
                          {"script": f"const done = arguments[arguments.length - 1]; {source}", "args": []})

    def call(self, cmd, args):
        """Calls the native side over the wire protocol: {"ok": answer} or {"error": text}."""
        return self.script(f"window.webkit.messageHandlers.okaylight.postMessage({{cmd: {json.dumps(cmd)}, "
                           f"args: {json.dumps(args)}}}).then((v) => done({{ok: v}}), (e) => done({{error: String(e)}}));")

    def stop(self):
        try:
            urllib.request.urlopen(urllib.request.Request(f"{self.url}/session/{self.session}", method="DELETE"),
                                   timeout=30)
        except OSError:
            pass
        self.driver.terminate()
        self.driver.wait(timeout=30)
