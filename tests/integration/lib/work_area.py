"""Announces a work area on the display's root window as a window manager
does (EWMH): panels leave X, Y, WIDTH, HEIGHT free. The root window stands in
for the manager's own check window. Usage: work_area.py X Y WIDTH HEIGHT"""
import ctypes
import ctypes.util
import sys

XA_ATOM, XA_CARDINAL, XA_WINDOW = 4, 6, 33
PROP_MODE_REPLACE = 0

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("work_area.py: cannot open the display")
root = x11.XDefaultRootWindow(display)


def set_longs(name, kind, values):
    # Format 32 properties travel as C longs.
    data = (ctypes.c_ulong * len(values))(*values)
    x11.XChangeProperty(display, root, x11.XInternAtom(display, name, 0), kind, 32, PROP_MODE_REPLACE, data,
                        len(values))


set_longs(b"_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [root])
set_longs(b"_NET_SUPPORTED", XA_ATOM, [x11.XInternAtom(display, b"_NET_WORKAREA", 0)])
set_longs(b"_NET_WORKAREA", XA_CARDINAL, [int(v) for v in sys.argv[1:5]])
x11.XCloseDisplay(display)
