"""Benchmarks of the real program on a virtual desktop, each printed with a
reference measured in the same run: Chromium's app mode showing the same
built page, or the floor of the measured work. Run by bench/run.sh."""

import argparse
import codecs
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

import dim_camera
import load
import real_capture
import procs
import webdriver
import x11
from page_server import PageServer

APP_ID = "app.okaylight.Okaylight"
FIRST_TOOLTIP = "Okaylight: pre-call readiness"
CHECKING = "Okaylight: checking…"
ONBOARDED = {"onboarded": True}
NEVER_SHOWN_SETTLED = "hidden (never shown), the next sample"
NOISE_LISTENING_S = 2.5  # the noise check's listening time: no preflight can settle sooner
PAINT_TIMEOUT_S = 10
LONG_HIDDEN_S = 30  # hidden this long, a show finds nothing WebKit painted before
# Hidden this long, the program rests: its page has been let go (after a
# minute hidden) and what it weighs is what it weighs all day in the tray.
REST_S = 120
NEVER_SHOWN_RESTED = f"at rest: hidden {REST_S} s (never shown)"
USED_RESTED = f"at rest: hidden {REST_S} s after one use"
GOAL_RESTING_MIB = 80
CLICK_EVERY_S = 0.05  # how often the show after a rest clicks the page's Close button until it answers
UNANSWERED_S = 3  # an input not answered by a window's map within this is given again
# What the program logs (G_MESSAGES_DEBUG=okaylight) once its page has been
# painted ahead of the first show, and how long a start may take to get there.
PAINTED_AHEAD = "the page was painted ahead of its first show"
PAINTED_AHEAD_TIMEOUT_S = 20
SETTLED_STATES = {"ready", "ready-with-notes", "not-ready", "almost"}
# Where the pointer rests while CPU is sampled: off both windows, so that no
# hover effect or tooltip repaints either page.
POINTER_AWAY = ("1279", "799")
# A click this far above the camera preview lands on its card's header row.
CAMERA_HEADER_ABOVE_PREVIEW = 32
CAMERA_DRAWER_TIMEOUT_S = 15

CHROMIUM_FLAGS = [
    "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--autoplay-policy=no-user-gesture-required",
    "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
    "--window-size=420,660",
]


def wait_until(test, timeout, step=0.01):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(step)
    raise TimeoutError(getattr(test, "__doc__", None) or "timed out")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def visible_window(name="^Okaylight$"):
    ids = run("xdotool", "search", "--onlyvisible", "--name", name).split()
    return int(ids[0]) if ids else None


class Watcher:
    """The test tray watcher; notes when each status item registers."""

    def __init__(self, helpers):
        self.registrations = []  # (monotonic time, bus name)
        self._process = subprocess.Popen([str(Path(helpers) / "sni_watcher")], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._process.stdout:
            if line.startswith("registered "):
                self.registrations.append((time.monotonic(), line.split()[1].split("/")[0]))

    def wait_new(self, seen, timeout):
        return wait_until(lambda: self.registrations[seen] if len(self.registrations) > seen else None, timeout)

    def stop(self):
        self._process.terminate()
        self._process.wait()


class Item:
    """The program's status item, read and clicked through gdbus like a tray host."""

    def __init__(self, service):
        self.service = service

    def _call(self, path, method, *args):
        return run("gdbus", "call", "--session", "--dest", self.service, "--object-path", path, "--method", method, *args)

    def tooltip(self):
        text = self._call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierItem", "ToolTip")
        parts = text.split("'")
        return parts[3] if len(parts) > 3 else ""

    def activate(self, x=1240, y=12):
        """A left click at (x, y): by default where a tray at the top right of the screen has its items."""
        self._call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", str(x), str(y))

    def menu_id(self, label):
        layout = self._call("/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")
        marker = f"'label': <'{label}'>"
        for chunk in layout.split("(")[1:]:
            if marker in chunk.split("}")[0]:
                return chunk.split(",")[0]
        raise LookupError(f"no menu entry {label}")

    def click(self, menu_id):
        self._call("/MenuBar", "com.canonical.dbusmenu.Event", menu_id, "clicked", "<int32 0>", "0")

    def settled(self):
        """The verdict's tooltip once a preflight has settled."""
        text = self.tooltip()
        return text if text not in ("", FIRST_TOOLTIP, CHECKING) else None


class Okaylight:
    """One start of the program with its own empty configuration, cache and data folders."""

    def __init__(self, binary, settings=None, prefix=()):
        self.home = Path(tempfile.mkdtemp(prefix="okaylight-bench."))
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config"),
                        XDG_CACHE_HOME=str(self.home / "cache"), XDG_DATA_HOME=str(self.home / "data"))
        if settings is not None:
            folder = self.home / "config" / APP_ID
            folder.mkdir(parents=True)
            (folder / "settings.json").write_text(json.dumps({"settings": settings}, indent=2, sort_keys=True))
        self.binary = binary
        self.started = time.monotonic()
        self.env["G_MESSAGES_DEBUG"] = "okaylight"
        self.log = self.home / "output.log"  # GLib writes debug lines to the standard output
        with self.log.open("w") as log:
            self.process = subprocess.Popen([*prefix, binary, "--mock-media"], env=self.env,
                                            stdout=log, stderr=subprocess.STDOUT)

    def started_hidden(self):
        """Waits until a start with the window hidden has done its work: the
        page has loaded and been painted ahead of its first show (the line
        the program logs then; nothing on the screen or in the tray tells),
        and a second for its first checks. A program that does not paint
        ahead gets PAINTED_AHEAD_TIMEOUT_S."""
        try:
            wait_until(lambda: PAINTED_AHEAD in self.log.read_text(errors="replace"), PAINTED_AHEAD_TIMEOUT_S,
                       step=0.05)
        except TimeoutError:
            print(f"  (not painted ahead within {PAINTED_AHEAD_TIMEOUT_S} s of the start)", flush=True)
        time.sleep(1)

    def stop(self):
        # Under a prefix (a tracer), the program is the first of that name below it.
        pids = [pid for pid in procs.tree(self.process.pid) if procs.executable(pid) == self.binary]
        os.kill(pids[0] if pids else self.process.pid, signal.SIGTERM)
        self.process.wait(timeout=30)
        shutil.rmtree(self.home, ignore_errors=True)


class Chromium:
    """Chromium's app mode showing the page, with a new empty profile."""

    def __init__(self, server, settings=None, camera_clip=None):
        server.reset(settings)
        self.profile = tempfile.mkdtemp(prefix="okaylight-bench-chromium.")
        camera = [f"--use-file-for-fake-video-capture={camera_clip}"] if camera_clip else []
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            ["chromium", *CHROMIUM_FLAGS, *camera, f"--user-data-dir={self.profile}", f"--app={server.url}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        time.sleep(0.5)  # the zygote and renderers end after the browser
        shutil.rmtree(self.profile, ignore_errors=True)


def report(name, value, unit, reference=None, reference_name="Chromium"):
    digits = 3 if unit == "s" else 0 if unit == "" else 2 if unit == "%" else 1
    line = f"  {name:<50} {value:>9.{digits}f} {unit}"
    if reference is not None:
        ratio = value / reference if reference else float("inf")
        line += f"   {reference_name}: {reference:.{digits}f} {unit}   ratio {ratio:.2f}"
    print(line, flush=True)


def median_ms(values):
    return statistics.median(values) * 1000


# --- Benchmarks --------------------------------------------------------------

def bench_launch_floor(binary):
    print("Process launch floor (hyperfine: --version, no window)", flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "hyperfine.json"
        subprocess.run(["hyperfine", "-N", "--warmup", "3", "--runs", "20", "--style", "basic",
                        "--export-json", str(out), f"{binary} --version", "chromium --version"], check=True)
        results = json.loads(out.read_text())["results"]
    report("okaylight --version (mean)", results[0]["mean"] * 1000, "ms", results[1]["mean"] * 1000)


def bench_startup(binary, server, watcher, runs):
    print(f"Start-up, first start, median of {runs} (launch to tray item registered and page showing its view)",
          flush=True)
    tray, page, ready, reference = [], [], [], []
    for _ in range(runs):
        app = Okaylight(binary)
        registered, _service = watcher.wait_new(len(watcher.registrations), 60)
        shown = wait_until(lambda: visible_window() and time.monotonic(), 60)
        tray.append(registered - app.started)
        page.append(shown - app.started)
        ready.append(max(registered, shown) - app.started)
        app.stop()
        browser = Chromium(server)
        shown = wait_until(lambda: server.first("window:show"), 60, step=0.005)
        reference.append(shown - browser.started)
        browser.stop()
    report("tray item registered", median_ms(tray), "ms")
    report("page loaded, onboarding shown", median_ms(page), "ms", median_ms(reference))
    report("both (start-up)", median_ms(ready), "ms", median_ms(reference))


def rest(hidden_since):
    """Waits until the program has been hidden REST_S since `hidden_since`."""
    time.sleep(max(0.0, hidden_since + REST_S - time.monotonic()))


def close_button(window):
    """Where on the screen the page's Close button is: the title strip's
    last button, inside the window's client-side shadow."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in geometry.split())
    extents = run("xprop", "-id", str(window), "_GTK_FRAME_EXTENTS").split("=")[-1]
    left, right, top, _bottom = (int(v) for v in extents.split(",")) if "," in extents else (0, 0, 0, 0)
    # The strip is 30 px high; the button (24 px) sits 6 px from its right end.
    return int(values["X"]) + int(values["WIDTH"]) - right - 18, int(values["Y"]) + top + 15


def close_camera_drawer(display, window):
    """Closes the open camera card by a click on its header, found above the
    preview on the screen, as a user would; whether the preview went away."""
    top = display.camera_preview(window)
    if top is None:
        return False
    _, x, _, width, _ = display.geometry(window)
    run("xdotool", "mousemove", str(x + width // 3), str(top - CAMERA_HEADER_ABOVE_PREVIEW), "click", "1")
    run("xdotool", "mousemove", *POINTER_AWAY)
    try:
        wait_until(lambda: display.camera_preview(window) is None, 5, step=0.1)
        return True
    except TimeoutError:
        return False


def sample_camera_drawer(display, window, root, seconds, samples, seen):
    """Samples `root`'s tree with the window shown: with the camera drawer
    open as the settled verdict left it, then closed by a click on its
    header. A drawer that was not open, or would not close, is noted in
    `seen` and its sample left out."""
    run("xdotool", "mousemove", *POINTER_AWAY)
    # A verdict that settles only after the show plays its celebration over
    # the page first; the drawer shows once that has ended.
    try:
        wait_until(lambda: display.camera_preview(window) is not None, CAMERA_DRAWER_TIMEOUT_S, step=0.2)
    except TimeoutError:
        seen.append("camera drawer not open")
        return
    time.sleep(2)
    samples["shown, camera drawer open"] = (procs.memory_kib(procs.tree(root)), procs.sample(root, seconds))
    if not close_camera_drawer(display, window):
        seen.append("camera drawer did not close")
        return
    time.sleep(3)
    samples["shown, camera drawer closed"] = (procs.memory_kib(procs.tree(root)), procs.sample(root, seconds))


def bench_resources(binary, server, watcher, seconds, idle_seconds, camera_clip):
    print(f"Memory (total PSS, private and anonymous memory of all processes), CPU (share of one core, in clock ticks and "
          f"in the scheduler's time of each thread) and wake-ups (context switches of all "
          f"threads), over {idle_seconds} s when idle and {seconds} s when shown; onboarded, mock camera and "
          "microphone; Chromium's fake camera as dim as WebKit's mock one, so both pages settle on the same "
          "verdict and open the camera card: sampled with its drawer open, then closed by a click on its header",
          flush=True)
    display = x11.Display()
    app = Okaylight(binary, ONBOARDED)
    item = Item(watcher.wait_new(len(watcher.registrations), 60)[1])
    app.started_hidden()
    hidden_since = app.started
    time.sleep(5)
    split = {}
    own, seen = {}, {"okaylight": [], "Chromium": []}

    gl = {}

    def measure(state, sample_seconds):
        pids = procs.tree(app.process.pid)
        split[state] = procs.memory_by_process(pids)
        gl[state] = procs.gl_driver_loaded(pids)
        own[state] = (procs.memory_kib(pids), procs.sample(app.process.pid, sample_seconds))

    measure("hidden (never shown)", idle_seconds)
    names = procs.names(procs.tree(app.process.pid))  # before the page is let go at rest
    # WebKit's own housekeeping after a start (a garbage collection once the
    # page is out of sight, a memory scavenger a minute in) falls into the
    # first sample; the next one shows what the program costs once settled.
    measure(NEVER_SHOWN_SETTLED, idle_seconds)
    rest(hidden_since)
    measure(NEVER_SHOWN_RESTED, seconds)
    item.activate()
    window = wait_until(visible_window, 10)
    verdict = wait_until(item.settled, 60, step=0.2)
    sample_camera_drawer(display, window, app.process.pid, seconds, own, seen["okaylight"])
    split["shown"] = procs.memory_by_process(procs.tree(app.process.pid))
    item.activate()
    wait_until(lambda: not visible_window(), 10)
    hidden_since = time.monotonic()
    time.sleep(5)
    measure("hidden again", idle_seconds)
    rest(hidden_since)
    measure(USED_RESTED, seconds)
    app.stop()

    browser = Chromium(server, ONBOARDED, camera_clip)
    wait_until(lambda: server.last_state() in SETTLED_STATES, 90, step=0.2)
    reference_verdict = server.last_state()
    time.sleep(4)
    pid = browser.process.pid
    window = visible_window("^Okaylight")
    reference = {}
    sample_camera_drawer(display, window, pid, seconds, reference, seen["Chromium"])
    reference_names = procs.names(procs.tree(pid))
    run("xdotool", "windowunmap", str(window))
    time.sleep(5)
    hidden = (procs.memory_kib(procs.tree(pid)), procs.sample(pid, idle_seconds))
    for state in ("hidden (never shown)", NEVER_SHOWN_SETTLED, "hidden again", NEVER_SHOWN_RESTED, USED_RESTED):
        reference[state] = hidden
    browser.stop()
    display.close()

    print(f"  processes: okaylight {names}; Chromium {len(reference_names)} processes", flush=True)
    print(f"  settled verdicts: okaylight \"{verdict}\", Chromium {reference_verdict}", flush=True)
    for who, notes in seen.items():
        for note in notes:
            print(f"  {who}: {note}, its samples left out", flush=True)
    for figure, unit, pick in (("PSS", "MiB", lambda memory, sample: memory[0] / 1024),
                               ("private (USS)", "MiB", lambda memory, sample: memory[1] / 1024),
                               ("anonymous", "MiB", lambda memory, sample: memory[2] / 1024),
                               ("CPU", "%", lambda memory, sample: sample.cpu * 100),
                               ("CPU, scheduler time", "%", lambda memory, sample: sample.cpu_threads * 100),
                               ("wake-ups", "/s", lambda memory, sample: sample.wakeups)):
        for state, measured in own.items():
            compared = reference.get(state)
            report(f"{figure}, {state}", pick(*measured), unit, compared and pick(*compared),
                   "Chromium (unmapped)" if "hidden" in state else "Chromium")
    for state in (NEVER_SHOWN_RESTED, USED_RESTED):
        if state in own:
            report(f"PSS, {state}", own[state][0][0] / 1024, "MiB", GOAL_RESTING_MIB, "goal")
    for state, processes in split.items():
        print(f"  memory by process (PSS / private / anonymous), {state}: " + ", ".join(
            f"{name} {pss / 1024:.1f} / {private / 1024:.1f} / {anonymous / 1024:.1f} MiB"
            for name, (pss, private, anonymous) in sorted(processes.items())),
              flush=True)
    for state, loaded in gl.items():
        print(f"  GL driver loaded, {state}: " + ", ".join(
            f"{name} {'yes' if mapped else 'no'}" for name, mapped in sorted(loaded.items())), flush=True)
    for who, samples in (("okaylight", own), ("Chromium", reference)):
        for state, (_memory, sample) in samples.items():
            if who == "Chromium" and state in (NEVER_SHOWN_SETTLED, "hidden again", NEVER_SHOWN_RESTED, USED_RESTED):
                continue  # the same sample as never shown
            print(f"  busiest threads, {who}, {state}: " + ", ".join(
                f"{name} {share * 100:.2f} %" for name, share in sample.busiest), flush=True)
            print(f"  most wake-ups, {who}, {state}: " + ", ".join(
                f"{name} {rate:.1f}/s" for name, rate in sample.wakers), flush=True)


def bench_showing(binary, watcher, runs):
    print(f"Showing the window, median of {runs} (input to MapNotify, and to the page painted on screen)",
          flush=True)
    display = x11.Display()
    display.watch_toplevels()

    def show(action, again=0):
        """(to mapped, to painted) in seconds for one show of the hidden
        window. An input the program does not answer within a few seconds
        is given again, up to `again` times, timed from the one answered,
        and counted (a window's map takes milliseconds, even the first)."""
        display.drain()
        for attempt in range(again + 1):
            start = time.monotonic()
            action()
            found = display.wait_window_event(x11.MAP_NOTIFY, UNANSWERED_S if attempt < again else 10)
            if found is not None:
                break
            repeated.append(action)
        else:
            raise TimeoutError("the window was not shown")
        mapped, window = found
        try:
            painted = wait_until(lambda: display.shows_page(window) and time.monotonic(), PAINT_TIMEOUT_S,
                                 step=0.004)
        except TimeoutError:
            painted = start + PAINT_TIMEOUT_S  # counted as the timeout, and said so
            unpainted.append(action)
        return mapped - start, painted - start

    def hide(item):
        item.activate()
        if display.wait_event(x11.UNMAP_NOTIFY, 10) is None:
            raise TimeoutError("the window was not hidden")

    def press():
        display.press("Control_L", "Shift_L", "g")

    unpainted, repeated = [], []
    first = []
    for attempt in range(runs):
        app = Okaylight(binary, ONBOARDED)
        item = Item(watcher.wait_new(len(watcher.registrations), 60)[1])
        app.started_hidden()
        first.append(show(press, again=2))
        if attempt < runs - 1:
            app.stop()
    # Later shows, each after 3 s hidden: WebKit still holds what it painted
    # (it lets go after some 10 s; the long spell below).
    later, activate = [], []
    for _ in range(runs):
        hide(item)
        time.sleep(3)
        later.append(show(press, again=2))
    for _ in range(runs):
        hide(item)
        time.sleep(3)
        activate.append(show(item.activate))
    # A show after a longer spell hidden, as before a call an hour after the
    # last: WebKit lets go of what it painted for a page hidden some 10 s.
    long_hidden = []
    for _ in range(min(runs, 3)):
        hide(item)
        time.sleep(LONG_HIDDEN_S)
        long_hidden.append(show(press, again=2))
    # One show after a rest, as before the first call of an afternoon: the
    # page was let go while hidden. The same press after a short hide is
    # the reference. Each press runs a preflight: when its checks start (the
    # tray says so) and when the page answers a click (its Close button,
    # clicked from then on until the window hides) are timed too.
    def press_until_painted():
        """Presses the shortcut at a hidden window: (the press, mapped, the
        window, painted), times in monotonic seconds."""
        display.drain()
        start = time.monotonic()
        press()
        found = display.wait_window_event(x11.MAP_NOTIFY, 10)
        if found is None:
            raise TimeoutError("the window was not shown")
        mapped, window = found
        painted = wait_until(lambda: display.shows_page(window) and time.monotonic(), PAINT_TIMEOUT_S, step=0.004)
        return start, mapped, window, painted

    def show_and_use():
        """(to mapped, to painted, to checks started, to a click answered)
        in seconds for one press of the shortcut, which shows the window and
        runs a preflight; the checks' start is None when the click's hide
        came first. From the page painted on, its Close button is clicked
        every CLICK_EVERY_S until the window hides, while another thread
        watches the tray for "checking…"."""
        start, mapped, window, painted = press_until_painted()
        checking = []
        clicked = threading.Event()

        def watch_tray():
            while not checking and not clicked.is_set():
                if item.tooltip() == CHECKING:
                    checking.append(time.monotonic())

        watcher_thread = threading.Thread(target=watch_tray, daemon=True)
        watcher_thread.start()
        x, y = close_button(window)
        deadline = time.monotonic() + 10
        answered = None
        while answered is None:
            if time.monotonic() > deadline:
                raise TimeoutError("the page never answered a click")
            run("xdotool", "mousemove", str(x), str(y), "click", "1")
            found = display.wait_window_event(x11.UNMAP_NOTIFY, CLICK_EVERY_S)
            answered = found[0] if found and found[1] == window else None
        time.sleep(0.1)  # the tray hears of the hide within this; a "checking…" before it is still caught
        clicked.set()
        watcher_thread.join()
        run("xdotool", "mousemove", *POINTER_AWAY)
        return mapped - start, painted - start, checking[0] - start if checking else None, answered - start

    def show_and_wait_for_checks():
        """(to mapped, to painted, to checks started) in seconds for one
        press of the shortcut with no click; the window is hidden again."""
        start, mapped, window, painted = press_until_painted()
        checking = wait_until(lambda: item.tooltip() == CHECKING and time.monotonic(), 10, step=0.005)
        return mapped - start, painted - start, checking - start, None

    # The page alive (3 s hidden): its checks start within a frame of the
    # show, before a click could be answered, so they are timed on a show
    # of their own.
    after_rest = {}
    hide(item)
    time.sleep(3)
    shown_alive = show_and_wait_for_checks()
    hide(item)
    time.sleep(3)
    clicked_alive = show_and_use()
    after_rest["after 3 s hidden"] = (*shown_alive[:3], clicked_alive[3])
    time.sleep(REST_S)  # the click hid the window
    after_rest[f"after a {REST_S} s rest"] = show_and_use()
    gdbus = []
    for _ in range(runs):
        start = time.monotonic()
        item.tooltip()
        gdbus.append(time.monotonic() - start)
    display.close()
    app.stop()
    for name, times in (("first show after a hidden start", first), ("later show", later),
                        (f"show after {LONG_HIDDEN_S} s hidden", long_hidden)):
        report(f"shortcut to mapped, {name}", median_ms([t[0] for t in times]), "ms")
        report(f"shortcut to page painted, {name}", median_ms([t[1] for t in times]), "ms", 100, "goal")
    reference = after_rest["after 3 s hidden"]
    for name, times in after_rest.items():
        report(f"shortcut to mapped, {name}", times[0] * 1000, "ms")
        report(f"shortcut to page painted, {name}", times[1] * 1000, "ms", 100, "goal")
        if times[2] is None:
            print(f"  shortcut to checks started, {name}: the click's hide came first", flush=True)
        else:
            report(f"shortcut to checks started, {name}", times[2] * 1000, "ms", reference[2] * 1000 + 300,
                   "after 3 s hidden + 300 ms")
        report(f"shortcut to a click answered, {name}", times[3] * 1000, "ms", 700, "goal")
    print(f"  (the page's Close button is clicked every {CLICK_EVERY_S * 1000:.0f} ms from the page painted until "
          "the window hides)", flush=True)
    report("tray Activate (gdbus) to window mapped", median_ms([t[0] for t in activate]), "ms",
           median_ms(gdbus), "one gdbus round trip")
    report("tray Activate (gdbus) to page painted", median_ms([t[1] for t in activate]), "ms",
           median_ms(gdbus), "one gdbus round trip")
    if unpainted:
        print(f"  {len(unpainted)} of {3 * runs + len(long_hidden)} shows did not paint the page within {PAINT_TIMEOUT_S} s "
              "(counted as that)", flush=True)
    if repeated:
        presses = "press was" if len(repeated) == 1 else "presses were"
        print(f"  {len(repeated)} shortcut {presses} not answered within {UNANSWERED_S} s and pressed again "
              "(timed from the press answered)", flush=True)


# A network namespace of the benchmark's own whose only route leads back
# into itself: the program sees a network and asks for names, and nothing
# it sends leaves the namespace.
PRIVATE_NETWORK = ("unshare", "--net", "sh", "-c",
                   'ip link set lo up && ip route add default dev lo && exec "$@"', "sh")


def dns_name(literal):
    """The question's name, if the bytes strace printed are a DNS query."""
    packet = codecs.escape_decode(literal.encode())[0]
    if len(packet) < 17 or packet[2] & 0x80 or packet[4:6] != b"\0\1":
        return None
    labels, at = [], 12
    while at < len(packet) and packet[at]:
        labels.append(packet[at + 1:at + 1 + packet[at]].decode(errors="replace"))
        at += 1 + packet[at]
    return ".".join(labels)


def network_requests(trace):
    """What the traced processes asked of the network: the names they looked
    up (DNS queries), and the other addresses they connected or sent to;
    Unix sockets (display, session bus, sound server) left out."""
    names, addresses = set(), set()
    for line in trace.read_text(errors="replace").splitlines():
        call = line.split(" ", 1)[-1] if line[:1].isdigit() else line
        if call.startswith("sendto(") and ", NULL, 0)" in call and '"' in call:  # connected: look at the bytes
            name = dns_name(call.split('"', 1)[1].rsplit('"', 1)[0])
            if name:
                names.add(name)
        elif call.startswith(("connect(", "sendto(", "sendmsg(")) and "sa_family=AF_INET" in call:
            port = call.split("_port=htons(")[1].split(")")[0]
            if port != "53":
                address = call.split('inet_addr("')[1].split('"')[0] if 'inet_addr("' in call else \
                    call.split('inet_pton(AF_INET6, "')[1].split('"')[0]
                addresses.add(f"{address}:{port}")
    return sorted(names), sorted(addresses)


def page_external_loads(dist):
    """Addresses outside the page that its markup and style sheets load as
    they are read (style sheets, scripts, fonts, images, preconnections)."""
    found = []
    for file in Path(dist).rglob("*"):
        if file.suffix == ".html":
            found += re.findall(r'<(?:link|script|img)\b[^>]*\b(?:href|src)="(https?://[^"]+)"', file.read_text())
        elif file.suffix == ".css":
            found += re.findall(r'(?:url\(|@import\s+)["\']?(https?://[^"\')\s]+)', file.read_text())
    return sorted(found)


def bench_requests(binary, dist, watcher):
    print("Requests to the network from start to the first show: loads the built page names outside itself; "
          "what the process tree sends (strace, in a private network namespace)", flush=True)
    external = page_external_loads(dist)
    report("page: loads from outside the page", len(external), "")
    for address in external:
        print(f"    {address}", flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        trace = Path(scratch) / "trace"
        strace = ("strace", "-f", "-qq", "-s", "512", "-o", str(trace), "-e", "trace=connect,sendto,sendmsg")
        # A first start: the page shows its onboarding, no check runs.
        app = Okaylight(binary, prefix=(*PRIVATE_NETWORK, *strace))
        watcher.wait_new(len(watcher.registrations), 120)
        wait_until(visible_window, 120)
        time.sleep(10)  # the page settles: whatever it would fetch, it has asked for by now
        app.stop()
        names, addresses = network_requests(trace)
    report("first start, onboarding shown: names looked up", len(names), "")
    report("first start, onboarding shown: other addresses", len(addresses), "")
    for found in (names, addresses):
        if found:
            print(f"    {', '.join(found)}", flush=True)


def bench_preflight(binary, watcher, runs):
    print(f"Preflight wall time, median of {runs} (\"Run Preflight\" to a settled tooltip)", flush=True)
    app = Okaylight(binary, ONBOARDED)
    item = Item(watcher.wait_new(len(watcher.registrations), 60)[1])
    app.started_hidden()
    run_id = item.menu_id("Run Preflight")
    walls, verdicts = [], []
    for _ in range(runs):
        time.sleep(1)
        start = time.monotonic()
        item.click(run_id)
        wait_until(lambda: item.tooltip() == CHECKING, 10, step=0.02)
        verdicts.append(wait_until(item.settled, 60, step=0.02))
        walls.append(time.monotonic() - start)
    app.stop()
    report("Run Preflight to verdict", statistics.median(walls), "s", NOISE_LISTENING_S, "floor (noise listening)")
    print(f"  verdicts: {sorted(set(verdicts))}", flush=True)


def bench_sizes(binary, dist):
    print("Sizes", flush=True)
    files = [f for f in Path(dist).rglob("*") if f.is_file()]
    raw = sum(f.stat().st_size for f in files)
    packed = sum(len(zlib.compress(f.read_bytes(), 9)) for f in files)
    report("page as built (ui/dist)", raw / 1024, "KiB")
    report("page as embedded (zlib level 9)", packed / 1024, "KiB", raw / 1024, "as built")
    fonts = [f for f in files if f.suffix == ".woff2"]
    report("of which fonts (WOFF2, embedded)", sum(len(zlib.compress(f.read_bytes(), 9)) for f in fonts) / 1024,
           "KiB")
    with tempfile.TemporaryDirectory() as scratch:
        stripped = Path(scratch) / "okaylight"
        subprocess.run(["strip", "-o", str(stripped), binary], check=True)
        report("binary, stripped", stripped.stat().st_size / 1024, "KiB", Path(binary).stat().st_size / 1024,
               "with debug info")


CALENDAR_EVENTS = 1000


def write_busy_calendar(path, now):
    """An ICS file of CALENDAR_EVENTS calls: most single, spread over the
    next 20 days, the rest weekly with no end."""
    def utc(seconds):
        return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(seconds))
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Okaylight bench//EN", "X-WR-CALNAME:Busy"]
    for i in range(CALENDAR_EVENTS):
        start = int(now) + 3600 + i * 1700
        rule = ["RRULE:FREQ=WEEKLY"] if i % 5 == 0 else []
        lines += ["BEGIN:VEVENT", f"UID:bench-{i}", f"SUMMARY:Call {i}", f"DTSTAMP:{utc(now)}",
                  f"DTSTART:{utc(start)}", f"DTEND:{utc(start + 1500)}", *rule,
                  f"LOCATION:https://zoom.us/j/{100000 + i}", "END:VEVENT"]
    lines.append("END:VCALENDAR")
    path.write_text("\r\n".join(lines) + "\r\n")


def bench_calendar(binary, idle_seconds):
    print(f"CPU (share of one core) and wake-ups, hidden and idle for {idle_seconds} s after settling, "
          f"with {CALENDAR_EVENTS} calls in an ICS subscription; reference: the same program and calendar with the "
          "call watch off", flush=True)
    measured = {}
    for watching in (True, False):
        home = Path(tempfile.mkdtemp(prefix="okaylight-bench-calendar."))
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
                   XDG_STATE_HOME=str(home / "state"))
        folder = home / "config" / APP_ID
        folder.mkdir(parents=True)
        (folder / "settings.json").write_text(json.dumps({"settings": ONBOARDED}))
        calendar = home / "busy.ics"
        write_busy_calendar(calendar, time.time())
        session = webdriver.Session(binary, ["--mock-media"], env)
        started = procs.tree(session.driver.pid)
        try:
            wait_until(lambda: session.script("done(document.readyState)") == "complete", 30, step=0.2)
            answer = session.call("set_call_watch", {"enabled": watching, "leadMinutes": 2,
                                                     "subscriptions": [str(calendar)], "calendarsOff": []})
            if "error" in answer:
                raise RuntimeError(f"set_call_watch: {answer}")
            listed = session.call("upcoming_calls", {})["ok"]["calls"]
            pid = next(p for p in procs.tree(session.driver.pid) if procs.executable(p) == binary)
            time.sleep(10)  # the page's start and WebKit's housekeeping after it
            measured[watching] = (procs.sample(pid, idle_seconds), len(listed))
        finally:
            session.stop()
            # The next start would hand over to a copy still on the bus.
            wait_until(lambda: not any(procs.running(p) for p in started), 30, step=0.1)
            shutil.rmtree(home, ignore_errors=True)
    (on, listed), (off, _) = measured[True], measured[False]
    print(f"  calls listed for the next 24 hours: {listed}", flush=True)
    report("CPU, idle, call watch on, clock ticks", on.cpu * 100, "%", off.cpu * 100, "watch off")
    report("CPU, idle, call watch on, scheduler time", on.cpu_threads * 100, "%", off.cpu_threads * 100, "watch off")
    report("wake-ups, idle, call watch on", on.wakeups, "per s", off.wakeups, "watch off")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binary")
    parser.add_argument("--dist", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10, help="CPU sample with the window shown")
    parser.add_argument("--only", default="sizes,launch,startup,requests,resources,showing,preflight,realcapture,calendar,load",
                        help="comma-separated benchmarks to run")
    parser.add_argument("--idle-seconds", type=float, default=60, help="CPU and wake-up sample when idle")
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())

    probe = json.loads(run(binary, "--probe") or "{}")
    server = PageServer(args.dist, probe.get("active_network", {"kind": "offline", "label": "Offline"}))
    watcher = Watcher(Path(binary).parent)
    scratch = tempfile.mkdtemp(prefix="okaylight-bench.")
    try:
        benchmarks = {
            "sizes": lambda: bench_sizes(binary, args.dist),
            "launch": lambda: bench_launch_floor(binary),
            "startup": lambda: bench_startup(binary, server, watcher, args.runs),
            "requests": lambda: bench_requests(binary, args.dist, watcher),
            "resources": lambda: bench_resources(binary, server, watcher, args.seconds, args.idle_seconds,
                                                 dim_camera.write(Path(scratch) / "dim-camera.y4m")),
            "showing": lambda: bench_showing(binary, watcher, args.runs),
            "preflight": lambda: bench_preflight(binary, watcher, args.runs),
            "realcapture": lambda: real_capture.bench_real_capture(binary, args.runs, args.seconds),
            "calendar": lambda: bench_calendar(binary, args.idle_seconds),
            "load": lambda: load.bench_load(binary),
        }
        for name in args.only.split(","):
            benchmarks[name.strip()]()
    finally:
        watcher.stop()
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
