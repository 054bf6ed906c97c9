"""The display's pixels and where colours lie in them."""

from x_image import display_pixels


def screenshot():
    """The display's pixels: (width, height, bytes of RGB)."""
    return display_pixels()


def find(shot, match, area=None, step=2):
    """The centre of the pixels for which `match(r, g, b)` holds (within `area`, a rectangle
    (x, y, width, height) of the display, when given), and how many there are; None when none."""
    width, height, data = shot
    left, top, right, bottom = 0, 0, width, height
    if area is not None:
        left, top = max(0, area[0]), max(0, area[1])
        right, bottom = min(width, area[0] + area[2]), min(height, area[1] + area[3])
    xs = ys = count = 0
    for y in range(top, bottom, step):
        row = y * width * 3
        for x in range(left, right, step):
            at = row + x * 3
            if match(data[at], data[at + 1], data[at + 2]):
                xs += x
                ys += y
                count += 1
    return (xs // count, ys // count, count) if count else None


def pixel(shot, x, y):
    width, _, data = shot
    at = (y * width + x) * 3
    return data[at], data[at + 1], data[at + 2]


def near(colour, tolerance=12):
    """A match for pixels within `tolerance` of `colour` (r, g, b) in every channel."""
    return lambda r, g, b: abs(r - colour[0]) <= tolerance and abs(g - colour[1]) <= tolerance and abs(b - colour[2]) <= tolerance
