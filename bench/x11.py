"""The few Xlib calls the benchmarks need, through ctypes: wait for a
window's map and unmap events, press keys through XTest and look at what the
screen shows, so that the measured times hold no process start-up of helper
tools."""

import collections
import ctypes
import ctypes.util
import os
import select
import time

STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19
UNMAP_NOTIFY = 18
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value

# The page's own colours in its two themes (ui/assets/tokens.css), as the
# 24-bit screen stores them: the background (--bg) and the cards on it
# (--surface). Light: the cards are white, the colour of a web view that has
# not painted yet.
PAGE_THEMES = ({"bg": 0x0C1210, "surface": 0x141C19}, {"bg": 0xF4F7F5, "surface": 0xFFFFFF})
# How far (in any channel, of 255) a pixel must be from the background to
# count as content.
CONTENT_CONTRAST = 48
# How dark (in every channel, of 255) the camera's dim pictures are.
DARK = 64


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", _MapEvent), ("pad", ctypes.c_long * 24)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


# A window that goes away while it is looked at is no reason to end the
# benchmark (Xlib's default handler exits the process).
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


def shows_page(pixels):
    """Whether 32-bit pixels look like the painted page: the page's own
    background plainly there (not GTK's empty window, an unpainted white
    view, nor the bare screen), the most common colour the background or
    the cards on it, and content drawn plainly on them: at least 3 % of the
    pixels far from the background (text, icons, badges), not a first faint
    frame of a fade-in. The cards may cover more than the background does
    (an open card, the window's lower part off the screen)."""
    counts = collections.Counter(pixel & 0xFFFFFF for pixel in pixels)
    theme = max(PAGE_THEMES, key=lambda colours: counts[colours["bg"]])
    background = theme["bg"]
    most_common = counts.most_common(1)[0][0]
    if counts[background] < 0.15 * len(pixels) or most_common not in theme.values():
        return False
    far = sum(count for colour, count in counts.items() if _distance(colour, background) > CONTENT_CONTRAST)
    return far >= 0.03 * len(pixels)


def _dark_run(row, length):
    """Whether the row holds a run of `length` dark pixels."""
    run = 0
    for pixel in row:
        run = run + 1 if _distance(pixel & 0xFFFFFF, 0) < DARK else 0
        if run == length:
            return True
    return False


def _distance(a, b):
    return max(abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) for shift in (0, 8, 16))


class Display:
    def __init__(self):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self._xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XStringToKeysym.restype = ctypes.c_ulong
        self._x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x.XPending.argtypes = [ctypes.c_void_p]
        self._x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        self._x.XGetImage.restype = ctypes.POINTER(_Image)
        self._x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
        self._x.XSetErrorHandler(_ERROR_HANDLER)
        self._display = self._x.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self._display:
            raise RuntimeError("cannot open the X display")
        self._fd = self._x.XConnectionNumber(self._display)

    def close(self):
        self._x.XCloseDisplay(self._display)

    def watch(self, window):
        """Receives the window's map and unmap events from now on."""
        self._x.XSelectInput(self._display, window, STRUCTURE_NOTIFY_MASK)
        self._x.XFlush(self._display)
        self.drain()

    def drain(self):
        event = _Event()
        while self._x.XPending(self._display):
            self._x.XNextEvent(self._display, ctypes.byref(event))

    def watch_toplevels(self):
        """Receives the map and unmap events of every top-level window from
        now on, also of windows not made yet (there is no window manager)."""
        self._x.XSelectInput(self._display, self._x.XDefaultRootWindow(self._display), SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XFlush(self._display)
        self.drain()

    def wait_event(self, kind, timeout):
        """The monotonic time at which an event of that kind arrived, or None."""
        found = self.wait_window_event(kind, timeout)
        return found and found[0]

    def wait_window_event(self, kind, timeout):
        """(monotonic time, window) of the next event of that kind for a
        window the program manages itself (not a menu or tooltip), or None."""
        deadline = time.monotonic() + timeout
        event = _Event()
        while True:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                if event.type == kind and not (kind == MAP_NOTIFY and event.map.override_redirect):
                    return time.monotonic(), event.map.window
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self._fd], [], [], left)

    def geometry(self, window):
        """(root, x, y, width, height) of a top-level window, or None."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self._x.XGetGeometry(self._display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                    ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                    ctypes.byref(depth)):
            return None
        return root.value, x.value, y.value, width.value, height.value

    def _screen_rows(self, window, inset, step):
        """(left, top, rows of 32-bit pixels) read from the screen itself
        (the root window) over the window's inner area on the screen, every
        `step`-th pixel and row, so what counts is what a user sees; None
        when nothing of it is on the screen."""
        geometry = self.geometry(window)
        if geometry is None:
            return None
        root, x, y, width, height = geometry
        _, _, _, screen_width, screen_height = self.geometry(root)
        # Only the part on the screen: a window may be placed partly off it.
        left, top = max(x + inset, 0), max(y + inset, 0)
        w = min(x + width - inset, screen_width) - left
        h = min(y + height - inset, screen_height) - top
        if w <= 0 or h <= 0:
            return None
        image = self._x.XGetImage(self._display, root, left, top, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise RuntimeError("the screen must have 32 bits per pixel")
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            return left, top, [memoryview(data)[r * info.bytes_per_line:(r + 1) * info.bytes_per_line].cast("I")[:w:step]
                               for r in range(0, info.height, step)]
        finally:
            self._x.XDestroyImage(image)

    def shows_page(self, window, inset=24, step=5):
        """Whether the screen shows the page painted inside `window`."""
        read = self._screen_rows(window, inset, step)
        return read is not None and shows_page([pixel for row in read[2] for pixel in row])

    def camera_preview(self, window, step=2):
        """The screen row where the camera preview the light page shows
        inside `window` begins, or None: the first row with a dark run at
        least a quarter of the window wide (the camera pictures here are
        dim; the light theme has nothing else that dark and wide)."""
        read = self._screen_rows(window, 0, step)
        if read is None:
            return None
        _, top, rows = read
        for r, row in enumerate(rows):
            if _dark_run(row, len(row) // 4):
                return top + r * step
        return None

    def press(self, *keys):
        """Presses the keys together and releases them, like a user."""
        codes = [self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(k.encode())) for k in keys]
        for code in codes:
            self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        for code in reversed(codes):
            self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x.XFlush(self._display)
