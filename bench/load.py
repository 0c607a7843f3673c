"""Load on the running program, as figures rather than tests: many
`okaylight --preflight` launches (each hands its request to the running copy
over the session bus and ends) and many page calls in bursts, with what the
running copy holds before and after: memory, open descriptors and the
sources attached to its GLib main context. Whatever leaks per request shows
as growth per 1,000 operations."""

import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

import procs
import webdriver

APP_ID = "app.okaylight.Okaylight"
LAUNCHES = 1000
PAGE_CALLS = 10000
BURST = 100  # calls sent at once, before waiting for every answer
CALLS_PER_SCRIPT = 1000
# Operations before the first reading, so that what the first of each kind
# allocates once (caches, a D-Bus proxy, the page's first verdict) is not
# counted as growth.
WARM_UP = 20
SETTLE_S = 10  # after the last launch: the last preflight ends, the page is idle again
LATER_S = 60  # a further reading this long after: what the collectors give back
CENSUS = re.compile(r"okaylight: main-context sources: (\d+)")

# Ten calls of the mix a burst repeats: cheap calls without side effects,
# and one that changes what the call watch lists, so the page hears a
# "calls-changed" event for each.
CALL_MIX = [
    ("store:get", {"path": "settings.json", "key": "settings"}),
    ("autostart_enabled", {}),
    ("upcoming_calls", {}),
    ("store:get", {"path": "settings.json", "key": "settings"}),
    ("camera_in_use", {}),
    ("active_network", {}),
    ("upcoming_calls", {}),
    ("store:get", {"path": "settings.json", "key": "settings"}),
    ("autostart_enabled", {}),
    ("set_call_watch", "WATCH"),  # on, then off, at every other turn
]


def write_one_call(path):
    """An ICS file with one call an hour from now: the watch lists it when on."""
    def utc(seconds):
        return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(seconds))
    now = int(time.time())
    path.write_text("\r\n".join([
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Okaylight load//EN", "BEGIN:VEVENT", "UID:load-1",
        "SUMMARY:Standup", f"DTSTAMP:{utc(now)}", f"DTSTART:{utc(now + 3600)}", f"DTEND:{utc(now + 5400)}",
        "END:VEVENT", "END:VCALENDAR"]) + "\r\n")


class RunningCopy:
    """The program under WebDriver with mock devices, its own folders, and
    the source census on SIGUSR2."""

    def __init__(self, binary):
        self.binary = binary
        self.home = Path(tempfile.mkdtemp(prefix="okaylight-bench-load."))
        self.env = dict(os.environ, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / "config"),
                        XDG_CACHE_HOME=str(self.home / "cache"), XDG_DATA_HOME=str(self.home / "data"),
                        XDG_STATE_HOME=str(self.home / "state"), OKAYLIGHT_SOURCE_CENSUS="1")
        folder = self.home / "config" / APP_ID
        folder.mkdir(parents=True)
        (folder / "settings.json").write_text(json.dumps({"settings": {"onboarded": True}}))
        self.calendar = self.home / "one-call.ics"
        write_one_call(self.calendar)
        self.log_path = self.home / "output.log"
        self.log = self.log_path.open("w")
        self.session = webdriver.Session(binary, ["--mock-media"], self.env, self.log)
        self.started = procs.tree(self.session.driver.pid)
        self.pid = next(p for p in self.started if procs.executable(p) == binary)
        deadline = time.monotonic() + 30
        while self.session.script("done(document.readyState)") != "complete":
            if time.monotonic() > deadline:
                raise TimeoutError("the page did not load")
            time.sleep(0.2)

    def sources(self):
        """The main context's source count, as the program prints it on SIGUSR2."""
        seen = len(CENSUS.findall(self.log_path.read_text(errors="replace")))
        os.kill(self.pid, signal.SIGUSR2)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            counts = CENSUS.findall(self.log_path.read_text(errors="replace"))
            if len(counts) > seen:
                return int(counts[-1])
            time.sleep(0.05)
        raise TimeoutError("the program printed no source count")

    def reading(self):
        """What the running copy holds now."""
        everything = procs.tree(self.pid)
        by_process = {f"PSS, {name}": memory[0] / 1024
                      for name, memory in procs.memory_by_process(everything).items()}
        return {
            **dict(sorted(by_process.items())),
            "PSS, all its processes": procs.memory_kib(everything)[0] / 1024,
            # PSS shares library pages among every process that maps them
            # (a launch's too); anonymous memory is the processes' own.
            "anonymous memory, all its processes": procs.memory_kib(everything)[2] / 1024,
            "descriptors, the program's own process": descriptor_count([self.pid]),
            "descriptors, all its processes": descriptor_count(everything),
            "main-context sources": self.sources(),
        }

    def stop(self):
        self.session.stop()
        # A copy still on the bus would take the next start's requests.
        deadline = time.monotonic() + 30
        while any(procs.running(p) for p in self.started) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def descriptor_count(pids):
    total = 0
    for pid in pids:
        try:
            total += len(os.listdir(f"/proc/{pid}/fd"))
        except OSError:
            pass
    return total


def launch_preflights(copy, count):
    """Runs `okaylight --preflight` `count` times, one after the other;
    (each launch's wall time in seconds, launches that failed)."""
    times, failed = [], 0
    for _ in range(count):
        start = time.monotonic()
        ended = subprocess.run([copy.binary, "--preflight"], env=copy.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60, check=False)
        times.append(time.monotonic() - start)
        failed += ended.returncode != 0
    return times, failed


def call_script(calendar, calls):
    """Page script: `calls` native calls through the page's message handler
    in bursts of BURST, each burst waited for; answers what the refused
    ones said and the "calls-changed" events the page received meanwhile."""
    return f"""
const post = (cmd, args) => window.webkit.messageHandlers.okaylight.postMessage({{cmd, args}});
const mix = {json.dumps(CALL_MIX)};
const watch = (on) => ({{enabled: on, leadMinutes: 2, subscriptions: on ? [{json.dumps(str(calendar))}] : [],
                          calendarsOff: []}});
const hub = window.__okaylight;
const emit = hub.emit;
let events = 0;
hub.emit = (name, payload) => {{ if (name === 'calls-changed') events++; return emit.call(hub, name, payload); }};
const refused = [];
let turn = 0;
(async () => {{
  for (let sent = 0; sent < {calls}; sent += {BURST}) {{
    const burst = [];
    for (let i = 0; i < {BURST}; i++) {{
      const [cmd, args] = mix[i % mix.length];
      const answer = post(cmd, args === 'WATCH' ? watch(turn++ % 2 === 0) : args);
      burst.push(answer.catch((e) => {{ refused.push(`${{cmd}}: ${{e}}`); }}));
    }}
    await Promise.all(burst);
  }}
  await new Promise((resolve) => setTimeout(resolve, 200));
  hub.emit = emit;
  done({{refused, events}});
}})();
"""


def page_calls(copy, count):
    """`count` page calls, CALLS_PER_SCRIPT per WebDriver script; (wall
    time in seconds, what each refused call answered, "calls-changed"
    events the page got)."""
    refused, events = [], 0
    start = time.monotonic()
    for first in range(0, count, CALLS_PER_SCRIPT):
        answer = copy.session.script(call_script(copy.calendar, min(CALLS_PER_SCRIPT, count - first)))
        refused += answer["refused"]
        events += answer["events"]
    copy.session.call("set_call_watch", {"enabled": False, "leadMinutes": 2, "subscriptions": [],
                                         "calendarsOff": []})
    return time.monotonic() - start, refused, events


def print_growth(before, after, operations):
    for name in before | after:
        was, now = before.get(name, 0), after.get(name, 0)
        unit = " MiB" if name.startswith(("PSS", "anonymous")) else ""
        digits = 1 if unit else 0
        growth = (now - was) * 1000 / operations
        print(f"  {name:<42} before {was:>8.{digits}f}{unit}   after {now:>8.{digits}f}{unit}   "
              f"per 1,000: {growth:+.{digits + 1}f}{unit}", flush=True)


def bench_load(binary, launches=LAUNCHES, calls=PAGE_CALLS):
    print(f"Load on the running copy (mock devices, under WebDriver): {launches} `okaylight --preflight` "
          f"launches one after the other, then {calls} page calls in bursts of {BURST}; its memory, open "
          "descriptors and main-context sources before and after, and the growth per 1,000 operations "
          f"(after {WARM_UP} of each to warm up; one reading each)", flush=True)
    copy = RunningCopy(binary)
    try:
        launch_preflights(copy, WARM_UP)
        time.sleep(SETTLE_S)
        before = copy.reading()
        times, failed = launch_preflights(copy, launches)
        time.sleep(SETTLE_S)
        after = copy.reading()
        print(f"  launches: median {statistics.median(times) * 1000:.0f} ms each, {failed} failed, "
              f"{sum(times):.0f} s in all", flush=True)
        print_growth(before, after, launches)
        time.sleep(LATER_S)
        print(f"  {LATER_S} s later:", flush=True)
        print_growth(before, copy.reading(), launches)

        page_calls(copy, WARM_UP * len(CALL_MIX))
        time.sleep(2)
        before = copy.reading()
        took, refused, events = page_calls(copy, calls)
        time.sleep(2)
        after = copy.reading()
        watch_calls = calls // len(CALL_MIX)
        print(f"  page calls: {calls / took:.0f} per s, {len(refused)} refused; the page heard {events} "
              f"\"calls-changed\" of {watch_calls} watch changes", flush=True)
        for text in sorted(set(refused)):
            print(f"    refused: {text} ({refused.count(text)}×)", flush=True)
        print_growth(before, after, calls)
        if copy.session.script("done(true)") is not True:
            print("  the page stopped answering", flush=True)
    finally:
        copy.stop()
