#!/usr/bin/env python3
"""Writes layered Photoshop documents for the design import's tests, from the file format's public
description: 8-bit RGB, channels raw or run-length encoded, groups (section dividers) with their own
blend mode, opacity and mask, layer masks (with the colour outside their rectangle, and switched
off), clipping (onto layers and onto groups), hidden and half-transparent layers, fill opacity,
blend modes, an adjustment layer, a drop shadow and type layers (their rendered pixels and a type
tool block holding the text).

    psdwriter.py OUT.psd                 writes the realistic test document below
    psdwriter.py --document NAME OUT.psd writes one of DOCUMENTS ("layout", "blends", "unusual")
    psdwriter.py --big OUT.psd [SEED]    writes the large document of `big_document`

A layer is a dict: "name", and either "children" (a group, top layer first) or "image" (a PIL RGBA
image) at "left"/"top", or "adjustment" (an adjustment layer without pixels); optional "opacity"
(0-255), "fill" (fill opacity, 0-255), "hidden", "clipping" (clipped to the layer or group below
it), "blend" (a key of BLEND_KEYS), "mask" ((left, top, L image), white shows), "mask_outside" (the
mask's value outside its rectangle, 0 or 255), "mask_disabled", "effects" (["drop shadow"]) and
"text" (a type layer's text). Groups take "opacity", "hidden", "clipping", "blend" and the mask keys.
"""

import math
import random
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter

BLEND_KEYS = {
    "normal": b"norm", "pass": b"pass", "multiply": b"mul ", "screen": b"scrn", "overlay": b"over",
    "darken": b"dark", "lighten": b"lite", "difference": b"diff",
}


def _pascal_name(name):
    data = name.encode("ascii", "replace")[:255]
    raw = bytes([len(data)]) + data
    return raw + b"\0" * ((-len(raw)) % 4)


def _unicode(text):
    return struct.pack(">I", len(text) + 1) + (text + "\0").encode("utf-16-be")


def _key(key):
    raw = key.encode("ascii")
    return struct.pack(">I", 0 if len(raw) == 4 else len(raw)) + raw


def _block(key, data):
    data += b"\0" * ((-len(data)) % 2)
    return b"8BIM" + key + struct.pack(">I", len(data)) + data


def _type_tool(text, left, top):
    """A type tool object: the transform, the text in a descriptor, no warp, the text's bounds."""
    descriptor = struct.pack(">I", 16) + _unicode("") + _key("TxLr") + struct.pack(">I", 1) + _key("Txt ") + b"TEXT" + _unicode(text)
    warp = struct.pack(">I", 16) + _unicode("") + _key("warp") + struct.pack(">I", 0)
    return (struct.pack(">H6d", 1, 1, 0, 0, 1, float(left), float(top)) + struct.pack(">H", 50) + descriptor
            + struct.pack(">H", 1) + warp + struct.pack(">4i", 0, 0, 0, 0))


def _drop_shadow():
    """Object-based effects: the master switch on and one enabled drop shadow."""
    shadow = _unicode("") + _key("DrSh") + struct.pack(">I", 2)
    shadow += _key("enab") + b"bool" + b"\1"
    shadow += _key("Opct") + b"UntF" + b"#Prc" + struct.pack(">d", 75.0)
    body = _unicode("") + _key("null") + struct.pack(">I", 2)
    body += _key("masterFXSwitch") + b"bool" + b"\1"
    body += _key("DrSh") + b"Objc" + shadow
    return struct.pack(">II", 0, 16) + body


def packbits(row):
    """One row in PackBits: runs of three or more equal bytes as runs, the rest as literals."""
    import numpy
    size = len(row)
    if size == 0:
        return b""
    data = numpy.frombuffer(row, dtype=numpy.uint8)
    starts = numpy.concatenate(([0], numpy.flatnonzero(data[1:] != data[:-1]) + 1))
    ends = numpy.concatenate((starts[1:], [size]))
    out = bytearray()
    literal_start = 0
    for start, end in zip(starts.tolist(), ends.tolist()):
        if end - start < 3:
            continue
        _literals(out, row, literal_start, start)
        left = end - start
        while left >= 2:
            count = min(128, left)
            out.append(257 - count)
            out.append(row[start])
            left -= count
        # A single byte left over goes with the literals that follow.
        literal_start = end - left
    _literals(out, row, literal_start, size)
    return bytes(out)


def _literals(out, row, start, end):
    while start < end:
        count = min(128, end - start)
        out.append(count - 1)
        out += row[start:start + count]
        start += count


def _encode_channel(data, width, height, compression):
    """A channel's bytes after its compression code: raw, or PackBits with the row sizes first."""
    if compression == 0 or width == 0 or height == 0:
        return struct.pack(">H", 0) + data
    rows = [packbits(data[y * width:(y + 1) * width]) for y in range(height)]
    return struct.pack(">H", 1) + struct.pack(">%dH" % height, *[len(r) for r in rows]) + b"".join(rows)


class _Record:
    def __init__(self, name, box=(0, 0, 0, 0), channels=None, opacity=255, clipping=False, hidden=False,
                 blend=b"norm", divider=None, mask=None, mask_outside=0, mask_disabled=False, extra_blocks=b""):
        self.name, self.box, self.opacity, self.clipping, self.hidden = name, box, opacity, clipping, hidden
        self.blend, self.divider, self.mask, self.extra_blocks = blend, divider, mask, extra_blocks
        self.mask_outside, self.mask_disabled = mask_outside, mask_disabled
        # channel id -> (raw bytes, width, height); groups and dividers carry empty channels
        self.channels = channels if channels is not None else {i: (b"", 0, 0) for i in (-1, 0, 1, 2)}
        self.encoded = {}

    def encode(self, compression):
        self.encoded = {i: _encode_channel(data, w, h, compression) for i, (data, w, h) in self.channels.items()}

    def record(self):
        top, left, bottom, right = self.box[1], self.box[0], self.box[3], self.box[2]
        out = struct.pack(">4iH", top, left, bottom, right, len(self.channels))
        for channel_id in self.channels:
            out += struct.pack(">hI", channel_id, len(self.encoded[channel_id]))
        flags = 0x02 if self.hidden else 0
        if self.divider is not None:
            flags |= 0x18  # pixel data irrelevant to the appearance
        out += b"8BIM" + self.blend + struct.pack(">BBBB", self.opacity, 1 if self.clipping else 0, flags, 0)
        if self.mask is not None:
            (mleft, mtop), image = self.mask
            mask = struct.pack(">4iBBxx", mtop, mleft, mtop + image.height, mleft + image.width, self.mask_outside,
                               0x02 if self.mask_disabled else 0)
        else:
            mask = b""
        extra = struct.pack(">I", len(mask)) + mask + struct.pack(">I", 0) + _pascal_name(self.name)
        extra += _block(b"luni", struct.pack(">I", len(self.name)) + self.name.encode("utf-16-be"))
        if self.divider is not None:
            extra += _block(b"lsct", struct.pack(">I", self.divider) + (b"8BIM" + self.blend if self.divider in (1, 2) else b""))
        extra += self.extra_blocks
        return out + struct.pack(">I", len(extra)) + extra

    def channel_data(self):
        return b"".join(self.encoded.values())


def _mask_arguments(layer):
    mask = layer.get("mask")
    if mask is None:
        return {}, None
    left, top, image = mask
    image = image.convert("L")
    return ({"mask": ((left, top), image), "mask_outside": layer.get("mask_outside", 0),
             "mask_disabled": layer.get("mask_disabled", False)}, (image.tobytes(), image.width, image.height))


def _pixel_record(layer):
    mask_arguments, mask_channel = _mask_arguments(layer)
    blocks = b""
    if "fill" in layer:
        blocks += _block(b"iOpa", struct.pack(">B3x", layer["fill"]))
    if "drop shadow" in layer.get("effects", ()):
        blocks += _block(b"lfx2", _drop_shadow())
    common = dict(opacity=layer.get("opacity", 255), clipping=layer.get("clipping", False), hidden=layer.get("hidden", False),
                  blend=BLEND_KEYS[layer.get("blend", "normal")], **mask_arguments)
    if "adjustment" in layer:
        # An invert adjustment: no pixels and no settings of its own.
        blocks += _block(b"nvrt", b"")
        channels = {i: (b"", 0, 0) for i in (-1, 0, 1, 2)}
        if mask_channel is not None:
            channels[-2] = mask_channel
        return _Record(layer["name"], (0, 0, 0, 0), channels, extra_blocks=blocks, **common)
    image = layer["image"].convert("RGBA")
    left, top = layer.get("left", 0), layer.get("top", 0)
    size = (image.width, image.height)
    red, green, blue, alpha = (band.tobytes() for band in image.split())
    channels = {-1: (alpha,) + size, 0: (red,) + size, 1: (green,) + size, 2: (blue,) + size}
    if mask_channel is not None:
        channels[-2] = mask_channel
    if "text" in layer:
        blocks += _block(b"TySh", _type_tool(layer["text"], left, top))
    return _Record(layer["name"], (left, top, left + image.width, top + image.height), channels, extra_blocks=blocks, **common)


def _records(layers):
    """Records bottom first, as the file lists them, for `layers` given top first."""
    out = []
    for layer in reversed(layers):
        if "children" in layer:
            out.append(_Record("</Layer group>", divider=3))
            out.extend(_records(layer["children"]))
            mask_arguments, mask_channel = _mask_arguments(layer)
            channels = {i: (b"", 0, 0) for i in (-1, 0, 1, 2)}
            if mask_channel is not None:
                channels[-2] = mask_channel
            out.append(_Record(layer["name"], channels=channels, opacity=layer.get("opacity", 255), hidden=layer.get("hidden", False),
                               clipping=layer.get("clipping", False), blend=BLEND_KEYS[layer.get("blend", "pass")], divider=1,
                               **mask_arguments))
        else:
            out.append(_pixel_record(layer))
    return out


def write_psd(path, width, height, layers, compression=0):
    """Writes the document; `compression` 1 run-length encodes every channel, as Photoshop does."""
    records = _records(layers)
    for record in records:
        record.encode(compression)
    info = struct.pack(">h", len(records)) + b"".join(r.record() for r in records) + b"".join(r.channel_data() for r in records)
    info += b"\0" * ((-len(info)) % 4)
    layer_and_mask = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    with open(path, "wb") as out:
        out.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, height, width, 8, 3))
        out.write(struct.pack(">I", 0))  # colour mode data
        out.write(struct.pack(">I", 0))  # image resources
        out.write(struct.pack(">I", len(layer_and_mask)) + layer_and_mask)
        # The merged image: white (readers are asked to composite the layers themselves).
        if compression == 0:
            out.write(struct.pack(">H", 0) + b"\xff" * (width * height * 3))
        else:
            row = packbits(b"\xff" * width)
            out.write(struct.pack(">H", 1) + struct.pack(">H", len(row)) * (height * 3) + row * (height * 3))


# --- Pictures the documents are made of.

def _solid(width, height, colour):
    return Image.new("RGBA", (width, height), colour)


def _ellipse(width, height, colour, supersample=4):
    """A filled ellipse with soft, antialiased edges, as a designer's shape layer renders."""
    big = Image.new("L", (width * supersample, height * supersample), 0)
    ImageDraw.Draw(big).ellipse((0, 0, width * supersample - 1, height * supersample - 1), fill=255)
    image = _solid(width, height, colour)
    image.putalpha(big.resize((width, height), Image.LANCZOS))
    return image


def _rounded(width, height, radius, colour, supersample=4):
    big = Image.new("L", (width * supersample, height * supersample), 0)
    ImageDraw.Draw(big).rounded_rectangle((0, 0, width * supersample - 1, height * supersample - 1), radius * supersample, fill=255)
    image = _solid(width, height, colour)
    image.putalpha(big.resize((width, height), Image.LANCZOS))
    return image


def _gradient(width, height, top, bottom, horizontal=False):
    """A linear gradient between two RGBA colours."""
    steps = width if horizontal else height
    line = Image.new("RGBA", (steps, 1))
    for i in range(steps):
        t = i / max(1, steps - 1)
        line.putpixel((i, 0), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    if horizontal:
        return line.resize((width, height), Image.NEAREST)
    return line.transpose(Image.Transpose.ROTATE_270).transpose(Image.Transpose.FLIP_LEFT_RIGHT).resize((width, height), Image.NEAREST)


def _checker(width, height, cell, first, second):
    image = _solid(width, height, second)
    draw = ImageDraw.Draw(image)
    for y in range(0, height, cell):
        for x in range(0, width, cell):
            if (x // cell + y // cell) % 2 == 0:
                draw.rectangle((x, y, x + cell - 1, y + cell - 1), fill=first)
    return image


def _stripes(width, height, period, colour):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for x in range(-height, width, period):
        draw.polygon(((x, height), (x + height, 0), (x + height + period // 2, 0), (x + period // 2, height)), fill=colour)
    return image


def _soft_mask(width, height, horizontal=True):
    """A mask that fades from hidden to shown across its width (or height)."""
    return _gradient(width, height, (0, 0, 0, 255), (255, 255, 255, 255), horizontal).convert("L")


def _ink(width, height, colour, seed):
    """Lines of 'text': rows of short antialiased bars, as rendered type looks from afar."""
    rng = random.Random(seed)
    big = Image.new("L", (width * 2, height * 2), 0)
    draw = ImageDraw.Draw(big)
    y = 2
    while y + 10 < height * 2:
        x = 0
        while x < width * 2 - 12:
            word = rng.randint(6, 22)
            draw.rectangle((x, y, min(width * 2 - 1, x + word), y + 9), fill=255)
            x += word + rng.randint(5, 8)
        y += 18
    image = _solid(width, height, colour)
    image.putalpha(big.resize((width, height), Image.LANCZOS))
    return image


# --- The documents.

def realistic_layers():
    """A card screen: a title (type), a card group with a nested header group, a masked avatar,
    a stripe clipped to the card's panel, a half-transparent shadow under the card, a hidden layer,
    a layer partly off the canvas, and a background. Top layer first."""
    title = Image.new("RGBA", (160, 28), (0, 0, 0, 0))
    ImageDraw.Draw(title).rectangle((0, 6, 150, 22), fill=(20, 20, 60, 255))  # the rendered text's ink
    avatar = _solid(60, 60, (0, 160, 0, 255))
    avatar_mask = Image.new("L", (60, 60), 0)
    ImageDraw.Draw(avatar_mask).rectangle((0, 0, 29, 59), fill=255)  # only the left half shows
    return [
        {"name": "Title", "image": title, "left": 20, "top": 10, "text": "Welcome"},
        {"name": "Card", "children": [
            {"name": "Header", "children": [
                {"name": "../Badge", "image": _solid(30, 30, (255, 140, 0, 255)), "left": 200, "top": 60},
                {"name": "Profile", "children": [
                    {"name": "Name", "image": _solid(100, 20, (0, 0, 255, 255)), "left": 90, "top": 80},
                    {"name": "Avatar", "image": avatar, "left": 70, "top": 70, "mask": (70, 70, avatar_mask)},
                ]},
            ]},
            {"name": "Stripe", "image": _solid(300, 20, (220, 0, 0, 255)), "left": 10, "top": 150, "clipping": True},
            {"name": "Panel", "image": _solid(240, 140, (250, 250, 240, 255)), "left": 40, "top": 50},
        ]},
        {"name": "Shadow", "image": _solid(200, 100, (0, 0, 0, 255)), "left": 20, "top": 120, "opacity": 128},
        {"name": "Hidden", "image": _solid(50, 50, (255, 0, 255, 255)), "left": 250, "top": 10, "hidden": True},
        {"name": "Offcanvas", "image": _solid(80, 40, (255, 220, 0, 255)), "left": -30, "top": 190},
        {"name": "Background", "image": _solid(320, 240, (200, 210, 220, 255)), "left": 0, "top": 0},
    ]


REALISTIC_SIZE = (320, 240)


def layout_document():
    """A screen of an app design: groups four deep (a half-transparent one among them), layers named
    alike in several groups and layers named like an object's own members, a tint clipped onto a
    group of shapes, paint clipped to a hidden base, a half-transparent base with a clipped
    pattern and a clipped wash over it, a group faded by a soft mask over overlapping layers and
    one whose mask is half grey outside its rectangle, a layer with a soft mask that shows outside
    its rectangle, a switched-off mask and a layer drawn at a low fill opacity. The screen background (the preview's) shows through the corner left
    empty."""
    icon = _ellipse(24, 24, (230, 80, 40, 255))
    return [
        {"name": "Icon", "image": _ellipse(28, 28, (40, 40, 40, 255)), "left": 320, "top": 12},
        {"name": "App", "children": [
            {"name": "Toolbar", "children": [
                {"name": "Icon", "image": icon, "left": 20, "top": 14},
                {"name": "Icon", "image": _ellipse(24, 24, (40, 120, 230, 255)), "left": 52, "top": 14},
                {"name": "Title", "image": _ink(120, 20, (30, 30, 30, 255), 1), "left": 90, "top": 16, "text": "Inbox"},
                {"name": "Bar", "image": _gradient(260, 52, (245, 245, 250, 255), (220, 225, 235, 255)), "left": 10, "top": 0},
            ]},
            {"name": "List", "opacity": 153, "children": [
                {"name": "Row", "children": [
                    {"name": "Cell", "children": [
                        {"name": "Icon", "image": _ellipse(30, 30, (30, 170, 90, 255)), "left": 24, "top": 74},
                        {"name": "__proto__", "image": _ink(110, 24, (20, 20, 90, 255), 2), "left": 62, "top": 76},
                        {"name": "constructor", "image": _rounded(60, 20, 8, (250, 200, 0, 200)), "left": 150, "top": 80},
                    ]},
                    {"name": "Cell background", "image": _rounded(220, 44, 10, (255, 255, 255, 255)), "left": 16, "top": 68},
                ]},
                {"name": "Row", "children": [
                    {"name": "Cell", "opacity": 200, "children": [
                        {"name": "Icon", "image": _ellipse(30, 30, (200, 40, 160, 255)), "left": 24, "top": 124},
                        {"name": "Label", "image": _ink(140, 24, (20, 20, 20, 255), 3), "left": 62, "top": 126},
                    ]},
                    {"name": "Cell background", "image": _rounded(220, 44, 10, (235, 245, 255, 255)), "left": 16, "top": 118},
                ]},
            ]},
        ]},
        {"name": "Tint", "image": _stripes(130, 110, 14, (255, 60, 0, 180)), "left": 250, "top": 50, "clipping": True},
        {"name": "Photo", "children": [
            {"name": "Frame", "image": _rounded(90, 70, 14, (90, 140, 200, 255)), "left": 260, "top": 60},
            {"name": "Sun", "image": _ellipse(50, 50, (250, 220, 90, 255)), "left": 310, "top": 100},
        ]},
        {"name": "Ghost paint", "image": _solid(70, 40, (255, 0, 160, 255)), "left": 270, "top": 175, "clipping": True},
        {"name": "Ghost", "image": _rounded(60, 50, 10, (0, 0, 0, 255)), "left": 280, "top": 170, "hidden": True},
        {"name": "Wash", "image": _gradient(120, 60, (0, 80, 255, 40), (0, 80, 255, 220), horizontal=True), "left": 20, "top": 200, "clipping": True},
        {"name": "Pattern", "image": _checker(90, 80, 10, (20, 20, 20, 255), (0, 0, 0, 0)), "left": 30, "top": 180, "clipping": True},
        {"name": "Half", "image": _rounded(150, 70, 12, (240, 120, 0, 255)), "left": 10, "top": 180, "opacity": 128},
        {"name": "Faded", "mask": (160, 168, _soft_mask(110, 100)), "children": [
            {"name": "Top", "image": _ellipse(60, 60, (255, 0, 80, 200)), "left": 200, "top": 190},
            {"name": "Under", "image": _solid(90, 70, (0, 150, 120, 255)), "left": 170, "top": 180},
        ]},
        {"name": "Veil", "mask": (115, 25, _soft_mask(30, 30, horizontal=False)), "mask_outside": 128, "children": [
            {"name": "Veil top", "image": _ellipse(40, 40, (255, 255, 255, 180)), "left": 105, "top": 22},
            {"name": "Veil under", "image": _solid(50, 30, (0, 0, 0, 160)), "left": 110, "top": 28},
        ]},
        {"name": "Glass", "image": _solid(120, 36, (255, 255, 255, 255)), "left": 230, "top": 8, "fill": 90},
        {"name": "Badge", "image": _solid(40, 40, (120, 0, 200, 255)), "left": 200, "top": 12,
         "mask": (205, 17, _ellipse(30, 30, (255, 255, 255, 255)).getchannel("A")), "mask_outside": 255},
        {"name": "Unmasked", "image": _solid(24, 24, (0, 120, 0, 255)), "left": 170, "top": 16,
         "mask": (170, 16, Image.new("L", (24, 24), 0)), "mask_disabled": True},
        {"name": "Background", "image": _gradient(340, 280, (250, 250, 252, 255), (214, 222, 236, 255)), "left": 0, "top": 0},
    ]


def blends_document():
    """A card lit by layers that blend with what lies below them: a multiply shadow and a screen
    glow (in a group of their own), a multiply group, and normal layers around them; the layers
    that blend are named, and everything else still matches."""
    return [
        {"name": "Caption", "image": _ink(200, 30, (20, 20, 20, 255), 4), "left": 24, "top": 230},
        {"name": "Light", "children": [
            {"name": "Glow", "image": _ellipse(120, 120, (255, 210, 120, 255)), "left": 180, "top": 20, "blend": "screen"},
            {"name": "Highlight", "image": _rounded(140, 60, 16, (120, 160, 255, 255)), "left": 40, "top": 120, "blend": "multiply"},
        ]},
        {"name": "Shade", "blend": "multiply", "children": [
            {"name": "Shade fill", "image": _solid(60, 60, (150, 150, 150, 255)), "left": 250, "top": 180},
        ]},
        {"name": "Card", "children": [
            {"name": "Picture", "image": _checker(160, 100, 20, (40, 120, 200, 255), (230, 240, 250, 255)), "left": 30, "top": 30},
            {"name": "Card fill", "image": _rounded(300, 200, 18, (255, 255, 255, 255)), "left": 20, "top": 20},
        ]},
        {"name": "Background", "image": _gradient(340, 280, (60, 70, 90, 255), (20, 24, 32, 255)), "left": 0, "top": 0},
    ]


def unusual_document():
    """Layers the preview cannot draw as the design does (an adjustment, a drop shadow, a blend
    mode) and a name with a line break and a brace, over normal layers."""
    return [
        {"name": "Inverted", "adjustment": "invert"},
        {"name": "Button", "image": _rounded(100, 40, 10, (0, 120, 255, 255)), "left": 20, "top": 20, "effects": ["drop shadow"]},
        {"name": "Two\nlines {\"x\": 1}", "image": _solid(40, 40, (255, 0, 0, 255)), "left": 140, "top": 20, "blend": "overlay"},
        {"name": "Background", "image": _solid(200, 100, (240, 240, 240, 255)), "left": 0, "top": 0},
    ]


DOCUMENTS = {
    "layout": ((360, 280), layout_document),
    "blends": ((340, 280), blends_document),
    "unusual": ((200, 100), unusual_document),
}


def big_document(seed=7):
    """A large design: 4000 × 3000 pixels and 205 layers, as a designer's board of app screens
    looks: eight screens (groups) of a panel, a header, a title, an action button and three cards
    (groups: a card with a clipped accent, an avatar, some text; one avatar masked, one card
    half-transparent), notes stuck all over the board, a full-canvas texture of soft spots and a
    gradient background. About 3 MB written run-length encoded."""
    rng = random.Random(seed)
    palette = [(229, 57, 53), (30, 136, 229), (67, 160, 71), (253, 216, 53), (142, 36, 170), (0, 172, 193), (251, 140, 0), (109, 76, 65)]
    layers = []

    def colour(alpha=255):
        return palette[rng.randrange(len(palette))] + (alpha,)

    for screen in range(8):
        column, row = screen % 4, screen // 4
        left, top = 120 + column * 960, 120 + row * 960
        children = []
        for card in range(3):
            y = top + 160 + card * 240
            cell = [
                {"name": "Card %d text" % card, "image": _ink(360, 70, (30, 30, 30, 255), rng.random()), "left": left + 260, "top": y + 30},
                {"name": "Avatar", "image": _ellipse(140, 140, colour()), "left": left + 80, "top": y + 20},
                {"name": "Accent", "image": _stripes(200, 160, 24, colour(200)), "left": left + 40, "top": y, "clipping": True},
                {"name": "Card", "image": _rounded(680, 200, 24, (255, 255, 255, 255)), "left": left + 40, "top": y},
            ]
            if card == 1:
                cell[1]["mask"] = (left + 80, y + 20, _soft_mask(140, 140))
            children.append({"name": "Card %d" % card, "children": cell, "opacity": 255 if card != 2 else 200})
        children += [
            {"name": "Action", "image": _ellipse(120, 120, colour()), "left": left + 560, "top": top + 760},
            {"name": "Title", "image": _ink(300, 50, (255, 255, 255, 255), rng.random()), "left": left + 40, "top": top + 40, "text": "Screen %d" % screen},
            {"name": "Header", "image": _gradient(760, 130, colour(), colour()), "left": left, "top": top},
            {"name": "Panel", "image": _solid(760, 880, (246, 247, 249, 255)), "left": left, "top": top, "hidden": screen == 7},
        ]
        layers.append({"name": "Screen %d" % screen, "children": children})
    notes = []
    while count_layers(layers) + len(notes) + 2 < 205:
        notes.append({"name": "Note %d" % len(notes), "image": _rounded(rng.randrange(80, 240), rng.randrange(40, 120), 12, colour(230)),
                      "left": rng.randrange(3800), "top": rng.randrange(2880)})
    spots = Image.new("RGBA", (4000, 3000), (0, 0, 0, 0))
    draw = ImageDraw.Draw(spots)
    for _ in range(60):
        x, y, r = rng.randrange(4000), rng.randrange(3000), rng.randrange(40, 160)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour(40))
    layers = notes + layers
    layers.append({"name": "Spots", "image": spots, "left": 0, "top": 0, "opacity": 180})
    layers.append({"name": "Background", "image": _gradient(4000, 3000, (236, 239, 244, 255), (200, 208, 220, 255)), "left": 0, "top": 0})
    return layers


BIG_SIZE = (4000, 3000)


def count_layers(layers):
    return sum(1 + count_layers(layer["children"]) if "children" in layer else 1 for layer in layers)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if len(arguments) == 1:
        write_psd(arguments[0], REALISTIC_SIZE[0], REALISTIC_SIZE[1], realistic_layers())
    elif len(arguments) == 3 and arguments[0] == "--document" and arguments[1] in DOCUMENTS:
        (width, height), make = DOCUMENTS[arguments[1]]
        write_psd(arguments[2], width, height, make())
    elif len(arguments) in (2, 3) and arguments[0] == "--big":
        write_psd(arguments[1], BIG_SIZE[0], BIG_SIZE[1], big_document(*[int(seed) for seed in arguments[2:]]), compression=1)
    else:
        sys.stderr.write("usage: psdwriter.py OUT.psd | --document NAME OUT.psd | --big OUT.psd [SEED]\n")
        sys.exit(2)
