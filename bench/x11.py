"""The few Xlib calls the benchmarks need, through ctypes: wait for a
window's map and unmap events and press keys through XTest, so that the
measured times hold no process start-up of helper tools."""

import ctypes
import ctypes.util
import os
import select
import time

STRUCTURE_NOTIFY_MASK = 1 << 17
MAP_NOTIFY = 19
UNMAP_NOTIFY = 18


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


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

    def wait_event(self, kind, timeout):
        """The monotonic time at which an event of that kind arrived, or None."""
        deadline = time.monotonic() + timeout
        event = _Event()
        while True:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                if event.type == kind:
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self._fd], [], [], left)

    def press(self, *keys):
        """Presses the keys together and releases them, like a user."""
        codes = [self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(k.encode())) for k in keys]
        for code in codes:
            self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        for code in reversed(codes):
            self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x.XFlush(self._display)
