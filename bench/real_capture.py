"""Real capture: the program without mock devices on the real-media rig's
PipeWire session (bench/real_capture.sh sets it up with the rig's own
functions), each figure beside its floor measured in the same run:

- the camera check's CPU with the window shown and the camera sampling,
  drawer open and closed, beside the CPU of only receiving the same frames
  (`gst-launch-1.0 pipewiresrc ! <the same caps> ! fakesink`), and drawer
  open beside a native program's live preview of the same size
  (`... ! videoconvert ! videoscale ! ximagesink`);
- "Run Preflight" to a settled verdict, beside the noise check's listening
  time, which no preflight can beat.

`bench_real_capture` runs in the benchmark's process and starts the rig;
`inside` runs on the rig's desktop."""

import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

import procs
import webdriver

HERE = Path(__file__).resolve().parent

# The program's line when WebKit's web process ended and the page reloads
# (a web process only slow to answer is logged otherwise).
WEB_PROCESS_ENDED = re.compile(r"the page's web process .*; reloading the page")
CAMERA_STATE = """
const card = document.querySelector('.card[data-card="camera"]');
const video = card ? card.querySelector('video') : null;
const row = card ? card.querySelector('.card-row') : null;
done({live: Boolean(card && card.querySelector('.cam-preview[data-live]')),
      playing: Boolean(video && !video.paused && video.readyState >= 2),
      open: row ? row.getAttribute('aria-expanded') === 'true' : false});
"""
TOGGLE_CAMERA_DRAWER = """
const row = document.querySelector('.card[data-card="camera"] .card-row');
if (row) row.click();
done(Boolean(row));
"""


def bench_real_capture(binary, runs, seconds):
    print(f"Real capture on PipeWire (the real-media rig: PipeWire, WirePlumber and its PulseAudio service, a "
          f"virtual camera and microphone; no mock devices): the camera check's CPU over {seconds} s with the "
          "drawer open and closed, beside receiving the same frames in GStreamer alone; \"Run Preflight\" to a "
          f"settled verdict, median of {runs}, beside the noise check's listening", flush=True)
    done = subprocess.run(["sh", str(HERE / "real_capture.sh"), binary, "--runs", str(runs), "--seconds",
                           str(seconds)], check=False)
    if done.returncode != 0:
        print(f"  the real-capture rig ended with status {done.returncode}; its figures are missing", flush=True)


def camera_mode(node):
    """(width, height, frames per second) the camera node streams at, from
    PipeWire's own record of the negotiated format; None when not streaming."""
    dump = subprocess.run(["pw-dump"], capture_output=True, text=True, check=True).stdout
    # The dump is one array, at times followed by another the graph changed into.
    objects, _ = json.JSONDecoder().raw_decode(dump)
    for found in objects:
        info = found.get("info") or {}
        if (info.get("props") or {}).get("node.name") != node:
            continue
        for params in (info.get("params") or {}).get("Format") or []:
            size, rate = params.get("size") or {}, params.get("framerate") or {}
            if size and rate.get("denom"):
                return size["width"], size["height"], rate["num"] / rate["denom"]
    return None


#: What the camera's frames go through in each reference pipeline.
RECEIVE_ONLY = ["fakesink"]
#: A native program's live preview at the size of the page's (384 × 216, a
#: 16:9 crop's scale is the same work): converted, scaled and drawn on the
#: X display, every frame.
NATIVE_PREVIEW = ["videoconvert", "!", "videoscale", "!", "video/x-raw,width=384,height=216", "!",
                  "ximagesink", "sync=false"]


def reference_pipeline(node, mode, seconds, sink):
    """CPU share of a GStreamer pipeline that receives the camera's frames in
    `mode` and hands them to `sink` (RECEIVE_ONLY: the floor)."""
    width, height, rate = mode
    caps = f"video/x-raw,width={width},height={height},framerate={round(rate)}/1"
    pipeline = subprocess.Popen(["gst-launch-1.0", "-q", "pipewiresrc", f"target-object={node}", "!", caps, "!",
                                 *sink], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # linked and streaming
        if pipeline.poll() is not None:
            raise RuntimeError(f"the receiving pipeline ended with {pipeline.returncode}")
        streaming = camera_mode(node)
        return procs.sample(pipeline.pid, seconds), streaming
    finally:
        pipeline.terminate()
        pipeline.wait(timeout=10)


class Program:
    """One start of the program under WebDriver, without mock devices, its
    output in a log of its own."""

    def __init__(self, binary, watcher, log_path):
        self.log_path = log_path
        self.log = log_path.open("w")
        self.watcher = watcher
        self.registered = len(watcher.registrations)
        self.session = webdriver.Session(binary, [], dict(os.environ), self.log)
        self.started = procs.tree(self.session.driver.pid)
        self.pid = next(p for p in self.started if procs.executable(p) == binary)

    def ready(self):
        """Waits for the status item and the loaded page; whether both came."""
        import bench
        try:
            self.item = bench.Item(self.watcher.wait_new(self.registered, 60)[1])
            bench.wait_until(lambda: self.script("done(document.readyState)") == "complete", 30, step=0.2)
        except TimeoutError:
            print("  the program did not get ready; its last lines:", flush=True)
            for line in self.log_path.read_text(errors="replace").splitlines()[-6:]:
                print(f"    {line}", flush=True)
            return False
        time.sleep(2)
        return True

    def web_process_ends(self):
        return len(WEB_PROCESS_ENDED.findall(self.log_path.read_text(errors="replace")))

    def script(self, source):
        """What the page's script answers; None when the page does not answer
        (WebDriver loses a page whose web process ended, and refuses scripts
        while a page loads)."""
        try:
            return self.session.script(source)
        except OSError:
            return None

    def camera(self):
        return self.script(CAMERA_STATE) or {}

    def preflight(self):
        """"Run Preflight" from the tray's menu to a settled verdict: (seconds, verdict)."""
        import bench
        start = time.monotonic()
        self.item.click(self.item.menu_id("Run Preflight"))
        bench.wait_until(lambda: self.item.tooltip() == bench.CHECKING, 10, step=0.02)
        verdict = bench.wait_until(self.item.settled, 60, step=0.02)
        return time.monotonic() - start, verdict

    def stop(self):
        import bench
        everything = set(self.started) | set(procs.tree(self.pid))
        self.session.stop()
        # The next start would hand over to a copy still on the bus, and a
        # page whose web process crashed can keep the program from ending.
        try:
            bench.wait_until(lambda: not any(procs.running(p) for p in everything), 20, step=0.1)
        except TimeoutError:
            for pid in everything:
                if procs.running(pid):
                    os.kill(pid, signal.SIGKILL)
        bench.wait_until(lambda: "false" in bench.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                                       "--object-path", "/org/freedesktop/DBus", "--method",
                                                       "org.freedesktop.DBus.NameHasOwner", bench.APP_ID), 10,
                         step=0.1)
        self.log.close()


def sample_camera(program, seconds):
    """{drawer open: sample} of the program's processes with the window
    shown and the camera sampling; a sample during which the camera stopped
    (its web process ended) is left out and said so."""
    import bench
    samples = {}
    try:
        bench.wait_until(lambda: program.camera().get("playing"), 15, step=0.2)
    except TimeoutError:
        print("  the page's camera never played; no camera sample", flush=True)
        return samples
    for want_open in (True, False):
        if program.camera().get("open") != want_open:
            program.script(TOGGLE_CAMERA_DRAWER)
            bench.wait_until(lambda: program.camera().get("open") == want_open, 5, step=0.1)
        time.sleep(3)
        ended = program.web_process_ends()
        sample = procs.sample(program.pid, seconds)
        if program.web_process_ends() != ended or not program.camera().get("playing"):
            print(f"  drawer {'open' if want_open else 'closed'}: the camera stopped during the sample; left out",
                  flush=True)
            continue
        samples[want_open] = sample
    return samples


def inside(phase, binary, node, work, runs, seconds):
    """One phase on the rig: "preflight" (no camera on the rig) or "camera"
    (the rig's camera streaming 640×480 at 30 frames a second)."""
    import bench

    watcher = bench.Watcher(Path(binary).parent)
    walls, verdicts, ends, samples, mode, failed_starts = [], [], [], {}, None, 0
    try:
        # A start per preflight: WebKitGTK's web process may crash when a
        # camera is opened again on PipeWire (the page then reports the
        # camera instead of opening it), and each run should meet the devices
        # as a user's first preflight of the day does.
        for attempt in range(runs):
            program = Program(binary, watcher, Path(work) / f"program-{phase}-{attempt}.log")
            try:
                if not program.ready():
                    failed_starts += 1
                    continue
                wall, verdict = program.preflight()
                if phase == "camera" and not samples and program.web_process_ends() == 0:
                    mode = camera_mode(node)
                    samples = sample_camera(program, seconds)
                ends.append(program.web_process_ends())
                if ends[-1]:
                    first = WEB_PROCESS_ENDED.search(program.log_path.read_text(errors="replace"))
                    print(f"  start {attempt + 1}: {first.group(0)} ({ends[-1]} time(s))", flush=True)
                else:
                    walls.append(wall)
                verdicts.append(verdict)
            except TimeoutError:
                print(f"  start {attempt + 1}: the preflight did not settle", flush=True)
            finally:
                program.stop()
        what = "no camera" if phase == "preflight" else "camera 640×480 30 fps"
        print(f"  {what}: verdicts {sorted(set(verdicts))}; of {runs} starts, {failed_starts} never got a page "
              f"ready, the web process ended in {sum(1 for e in ends if e)}", flush=True)
        if walls:
            bench.report(f"Run Preflight to verdict, PipeWire, {what}", statistics.median(walls), "s",
                         bench.NOISE_LISTENING_S, "floor (noise listening)")
            print(f"    (median of the {len(walls)} preflights whose web process did not end)", flush=True)
        if phase == "camera":
            report_camera(node, mode, samples, seconds)
    finally:
        watcher.stop()


def report_camera(node, mode, samples, seconds):
    import bench
    print(f"  the page's camera stream: {mode_text(mode)}", flush=True)
    if not (mode and samples):
        print("  no camera sample without a web process ending; no camera figure", flush=True)
        return
    time.sleep(3)  # WirePlumber lets the camera go
    floor, streaming = reference_pipeline(node, mode, seconds, RECEIVE_ONLY)
    print(f"  the floor's stream: {mode_text(streaming)}", flush=True)
    time.sleep(3)
    native, previewing = reference_pipeline(node, mode, seconds, NATIVE_PREVIEW)
    print(f"  the native preview's stream: {mode_text(previewing)}", flush=True)
    for want_open, sample in samples.items():
        drawer = "open" if want_open else "closed"
        bench.report(f"CPU, camera check, drawer {drawer}", sample.cpu * 100, "%", floor.cpu * 100,
                     "receiving only")
        if want_open:
            bench.report("CPU, camera check, drawer open", sample.cpu * 100, "%", native.cpu * 100,
                         "a native preview")
        bench.report(f"CPU, scheduler time, drawer {drawer}", sample.cpu_threads * 100, "%",
                     floor.cpu_threads * 100, "receiving only")
        print(f"  busiest threads, drawer {drawer}: " + ", ".join(
            f"{name} {share * 100:.2f} %" for name, share in sample.busiest), flush=True)


def mode_text(mode):
    return f"{mode[0]}×{mode[1]} at {mode[2]:g} frames a second" if mode else "not streaming"


if __name__ == "__main__" and sys.argv[1:2] == ["inside"]:
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("inside")
    parser.add_argument("phase", choices=("preflight", "camera"))
    parser.add_argument("binary")
    parser.add_argument("node")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    arguments = parser.parse_args()
    sys.path.insert(0, str(HERE))
    inside(arguments.phase, arguments.binary, arguments.node, arguments.work, arguments.runs, arguments.seconds)
