"""Pixels of the whole X display, read in this process through Xlib's XGetImage.

The tests poll the screen every few hundred milliseconds while the program under test redraws;
starting ImageMagick's `import` for each look took about a second of a core, which on a two-core
machine slowed the program under test as much as the tests' own waiting. One XGetImage over the
same connection takes a few milliseconds.
"""

import ctypes
import ctypes.util
import os
import subprocess

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixel layout goes.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormaps_installed", ctypes.c_int),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("screen", ctypes.c_void_p),
    ]


_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
_xlib.XGetImage.restype = ctypes.POINTER(_XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]

_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1).value

# Xlib's default error handler ends the process; a window that vanished between a test finding it
# and reading it must only make that one read fail.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_failed = [False]


@_ERROR_HANDLER
def _note_error(display, event):
    _failed[0] = True
    return 0


_xlib.XSetErrorHandler(_note_error)

_connections = {}


def _display():
    """One connection per display name, kept for the life of the test process."""
    name = os.environ.get("DISPLAY", "")
    connection = _connections.get(name)
    if connection is None:
        connection = _xlib.XOpenDisplay(name.encode())
        if not connection:
            raise RuntimeError(f"cannot open the X display {name!r}")
        _connections[name] = connection
    return connection


def _rgb(image):
    """The image's pixels as RGB triples, row after row without padding."""
    img = image.contents
    if img.bits_per_pixel != 32 or img.byte_order != 0:
        raise RuntimeError(f"unexpected X image layout: {img.bits_per_pixel} bits, byte order {img.byte_order}")
    raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    if img.bytes_per_line != img.width * 4:
        raw = b"".join(raw[row * img.bytes_per_line:row * img.bytes_per_line + img.width * 4] for row in range(img.height))
    # Least significant byte first: blue, green, red, unused.
    out = bytearray(img.width * img.height * 3)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return bytes(out)


def display_pixels():
    """(width, height, bytes of RGB) of the whole display, as ImageMagick's `import -window root`
    gives them. (One window's own pixels are still read with `import`: XGetImage on a single
    top-level window read a web view's documentation window without its page.)"""
    display = _display()
    xid = _xlib.XDefaultRootWindow(display)
    _failed[0] = False
    attributes = _XWindowAttributes()
    status = _xlib.XGetWindowAttributes(display, xid, ctypes.byref(attributes))
    _xlib.XSync(display, 0)
    if not status or _failed[0] or attributes.width <= 0 or attributes.height <= 0:
        return None
    # XGetImage leaves undefined what shows of a descendant of another depth (a web view's
    # translucent window, say); ImageMagick reads those one by one and composes them.
    if _has_descendant_of_other_depth(display, xid, attributes.depth):
        return imported()
    image = _xlib.XGetImage(display, xid, 0, 0, attributes.width, attributes.height, _ALL_PLANES, _ZPIXMAP)
    _xlib.XSync(display, 0)
    if not image or _failed[0]:
        return None
    try:
        return attributes.width, attributes.height, _rgb(image)
    finally:
        _free_image(image)


_VIEWABLE = 2


def _has_descendant_of_other_depth(display, xid, depth):
    pending = [xid]
    while pending:
        parent = pending.pop()
        root, parent_of, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _xlib.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(parent_of), ctypes.byref(children), ctypes.byref(count)):
            continue
        found = [children[i] for i in range(count.value)]
        if children:
            _xlib.XFree(children)
        for child in found:
            attributes = _XWindowAttributes()
            if not _xlib.XGetWindowAttributes(display, child, ctypes.byref(attributes)) or attributes.map_state != _VIEWABLE:
                continue
            if attributes.depth != depth:
                return True
            pending.append(child)
    _xlib.XSync(display, 0)
    _failed[0] = False  # a window that vanished during the walk only leaves the walk
    return False


def imported(window="root"):
    """(width, height, bytes of RGB) of the window (an X id, or "root") as ImageMagick's `import`
    reads it, composing descendants of other depths; None when it cannot be read. `import` holds
    the X server while it reads, and has been seen to never return: it is ended after a generous
    while, which lets the display go on, and the caller asks again."""
    try:
        result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, check=False, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if result.returncode != 0 or not result.stdout.startswith(b"P6"):
        return None
    header = result.stdout.split(b"\n", 3)
    width, height = map(int, header[1].split())
    return width, height, header[3]


def _free_image(image):
    # XDestroyImage is a macro over the image's function table; freeing the data and the structure
    # with XFree is what its default implementation does for an image XGetImage made.
    _xlib.XFree(image.contents.data)
    _xlib.XFree(image)
