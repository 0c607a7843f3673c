"""Memory, CPU time and wake-ups of a process and all its descendants,
from /proc."""

import collections
import os
import time

TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    # The command name may hold spaces and parentheses: split after the last ')'.
    return text[text.rindex(")") + 2:].split()


def running(pid):
    """Whether the process is there and not a zombie."""
    try:
        return _stat_fields(pid)[0] != "Z"
    except (OSError, ValueError):
        return False


def tree(root):
    """The root pid and every live descendant's pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = _stat_fields(entry)
        except (OSError, ValueError):
            continue  # ended while we looked
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def names(pids):
    out = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                out.append(f.read().strip())
        except OSError:
            pass
    return sorted(out)


def gl_driver_loaded(pids):
    """{process name: whether it maps a GL driver (a *_dri.so) or the LLVM
    library Mesa's software driver brings}: a program that paints in
    software pays tens of MiB for either."""
    found = {}
    for pid in pids:
        name = names([pid])
        try:
            with open(f"/proc/{pid}/maps") as f:
                maps = f.read()
        except OSError:
            continue
        if name:
            found[name[0]] = found.get(name[0], False) or "_dri.so" in maps or "libLLVM" in maps
    return found


def executable(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def memory_kib(pids):
    """(total proportional set size, total private memory, total anonymous
    memory) in KiB. Shared library pages count in PSS only in part, in
    proportion to how many processes map them, also processes outside the
    tree; private memory (USS) counts the library pages no other process has
    touched, so it falls when another program maps the same libraries.
    Anonymous memory (heaps, stacks, the engine's own allocations) belongs
    to the process alone and does not depend on what else runs."""
    pss = private = anonymous = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                        private += int(line.split()[1])
                    elif line.startswith("Anonymous:"):
                        anonymous += int(line.split()[1])
        except OSError:
            pass
    return pss, private, anonymous


def memory_by_process(pids):
    """{process name: (PSS, private memory, anonymous memory)} in KiB,
    processes of the same name added together."""
    found = {}
    for pid in pids:
        name = names([pid])
        if not name:
            continue
        before = found.get(name[0], (0, 0, 0))
        found[name[0]] = tuple(a + b for a, b in zip(before, memory_kib([pid])))
    return found


def cpu_seconds_of(pid):
    fields = _stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            total += cpu_seconds_of(pid)
        except OSError:
            continue
    return total


def _thread_cpu_seconds(pid, tid):
    """The scheduler's own count of the thread's time on a core, in seconds
    (the kernel keeps it in nanoseconds); clock ticks (1/100 s, charged to whichever thread a tick
    finds running) where the kernel keeps no such count. An idle program
    runs a few milliseconds a minute, below what ticks can resolve."""
    try:
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return cpu_seconds_of(f"{pid}/task/{tid}")


def _threads(pids):
    """(thread id, "process/thread" name, context switches so far, CPU
    seconds so far) of every thread."""
    found = []
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
            process = names([pid])[0]
        except (OSError, IndexError):
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                cpu = _thread_cpu_seconds(pid, tid)
            except (OSError, ValueError):
                continue
            switches = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
            found.append((int(tid), f"{process}/{fields['Name'].strip()}", switches, cpu))
    return found


Sample = collections.namedtuple("Sample", "cpu cpu_threads wakeups busiest wakers")


def sample(root, seconds):
    """Over `seconds` of wall time, of the whole tree: the CPU share of one
    core in clock ticks, the same by the scheduler's time of each thread
    (threads that end within the sample are not counted), wake-ups per
    second (each context switch of a thread is one time it ran and gave the
    core back), and the threads that used the most CPU and woke the most,
    as (process/thread, share or rate)."""
    pids = tree(root)
    cpu_before = cpu_seconds(pids)
    before = {tid: (switches, cpu) for tid, _, switches, cpu in _threads(pids)}
    start = time.monotonic()
    time.sleep(seconds)
    pids = tree(root)
    cpu_after = cpu_seconds(pids)
    elapsed = time.monotonic() - start
    wakers, busiest = collections.Counter(), collections.Counter()
    for tid, name, switches, cpu in _threads(pids):
        switches_before, cpu_before_thread = before.get(tid, (0, 0.0))
        wakers[name] += switches - switches_before
        busiest[name] += cpu - cpu_before_thread
    return Sample((cpu_after - cpu_before) / elapsed, sum(busiest.values()) / elapsed, sum(wakers.values()) / elapsed,
                  [(name, value / elapsed) for name, value in busiest.most_common(4) if value > 0],
                  [(name, value / elapsed) for name, value in wakers.most_common(4) if value > 0])
