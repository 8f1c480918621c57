# Binds each character of the arguments that is not ASCII to a key code of the X display that has no
# symbols (as its Unicode key symbol, the one xdotool looks for), so that xdotool types it with a key of
# the map. Without that, xdotool binds a spare key code to each such character while it types and
# unbinds it right after; a program that reads the changed map late (a loaded machine) reads the key
# with another map, and the character is lost or another one is typed.
#   python3 bind_keys.py TEXT...     (DISPLAY names the display; exit code 1 with a message on failure)
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
low, high = ctypes.c_int(), ctypes.c_int()
x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
count = high.value - low.value + 1
per = ctypes.c_int()
mapping = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
symbols = [[mapping[i * per.value + j] for j in range(per.value)] for i in range(count)]
x11.XFree(mapping)
bound = {s for syms in symbols for s in syms}
free = [low.value + i for i in range(count) if not any(symbols[i])]
# A character already on a key (a second call) needs none.
wanted = sorted({c for text in sys.argv[1:] for c in text if ord(c) > 0x7F and 0x1000000 + ord(c) not in bound})
if len(free) < len(wanted):
    sys.exit("%d characters to bind, but only %d free key codes" % (len(wanted), len(free)))
for code, c in zip(free, wanted):
    sym = ctypes.c_ulong(0x1000000 + ord(c))
    x11.XChangeKeyboardMapping(display, code, 1, ctypes.byref(sym), 1)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
