#!/usr/bin/env python3
"""Writes layered Photoshop documents for the design import's tests, from the file format's public
description: 8-bit RGB, uncompressed channels, groups (section dividers), layer masks, clipping,
hidden and half-transparent layers and type layers (their rendered pixels and a type tool block
holding the text).

    psdwriter.py OUT.psd          writes the realistic test document below

A layer is a dict: "name", and either "children" (a group, top layer first) or "image" (a PIL RGBA
image) at "left"/"top"; optional "opacity" (0-255), "hidden", "clipping" (clipped to the layer
below it), "mask" ((left, top, L image), white shows), "text" (a type layer's text).
"""

import struct
import sys

from PIL import Image, ImageDraw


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


class _Record:
    def __init__(self, name, box=(0, 0, 0, 0), channels=None, opacity=255, clipping=False, hidden=False,
                 blend=b"norm", divider=None, mask=None, extra_blocks=b""):
        self.name, self.box, self.opacity, self.clipping, self.hidden = name, box, opacity, clipping, hidden
        self.blend, self.divider, self.mask, self.extra_blocks = blend, divider, mask, extra_blocks
        # channel id -> raw bytes (compression 0); groups and dividers carry empty channels
        self.channels = channels if channels is not None else {-1: b"", 0: b"", 1: b"", 2: b""}

    def record(self):
        top, left, bottom, right = self.box[1], self.box[0], self.box[3], self.box[2]
        out = struct.pack(">4iH", top, left, bottom, right, len(self.channels))
        for channel_id, data in self.channels.items():
            out += struct.pack(">hI", channel_id, len(data) + 2)
        flags = 0x02 if self.hidden else 0
        if self.divider is not None:
            flags |= 0x18  # pixel data irrelevant to the appearance
        out += b"8BIM" + self.blend + struct.pack(">BBBB", self.opacity, 1 if self.clipping else 0, flags, 0)
        if self.mask is not None:
            (mleft, mtop), image = self.mask
            mask = struct.pack(">4iBBxx", mtop, mleft, mtop + image.height, mleft + image.width, 0, 0)
        else:
            mask = b""
        extra = struct.pack(">I", len(mask)) + mask + struct.pack(">I", 0) + _pascal_name(self.name)
        extra += _block(b"luni", struct.pack(">I", len(self.name)) + self.name.encode("utf-16-be"))
        if self.divider is not None:
            extra += _block(b"lsct", struct.pack(">I", self.divider) + (b"8BIMpass" if self.divider in (1, 2) else b""))
        extra += self.extra_blocks
        return out + struct.pack(">I", len(extra)) + extra

    def channel_data(self):
        return b"".join(struct.pack(">H", 0) + data for data in self.channels.values())


def _pixel_record(layer):
    image = layer["image"].convert("RGBA")
    left, top = layer.get("left", 0), layer.get("top", 0)
    red, green, blue, alpha = image.split()
    channels = {-1: alpha.tobytes(), 0: red.tobytes(), 1: green.tobytes(), 2: blue.tobytes()}
    mask = layer.get("mask")
    if mask is not None:
        channels[-2] = mask[1].convert("L").tobytes()
    blocks = b""
    if "text" in layer:
        blocks += _block(b"TySh", _type_tool(layer["text"], left, top))
    return _Record(layer["name"], (left, top, left + image.width, top + image.height), channels,
                   opacity=layer.get("opacity", 255), clipping=layer.get("clipping", False),
                   hidden=layer.get("hidden", False), mask=mask, extra_blocks=blocks)


def _records(layers):
    """Records bottom first, as the file lists them, for `layers` given top first."""
    out = []
    for layer in reversed(layers):
        if "children" in layer:
            out.append(_Record("</Layer group>", divider=3))
            out.extend(_records(layer["children"]))
            out.append(_Record(layer["name"], opacity=layer.get("opacity", 255), hidden=layer.get("hidden", False),
                               blend=b"pass", divider=1))
        else:
            out.append(_pixel_record(layer))
    return out


def write_psd(path, width, height, layers):
    records = _records(layers)
    info = struct.pack(">h", len(records)) + b"".join(r.record() for r in records) + b"".join(r.channel_data() for r in records)
    info += b"\0" * ((-len(info)) % 4)
    layer_and_mask = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    with open(path, "wb") as out:
        out.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, height, width, 8, 3))
        out.write(struct.pack(">I", 0))  # colour mode data
        out.write(struct.pack(">I", 0))  # image resources
        out.write(struct.pack(">I", len(layer_and_mask)) + layer_and_mask)
        # The merged image: white (readers are asked to composite the layers themselves).
        out.write(struct.pack(">H", 0) + b"\xff" * (width * height * 3))


def _solid(width, height, colour):
    return Image.new("RGBA", (width, height), colour)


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
                    {"name": "Avatar", "image": avatar, "left": 70, "top": 70, "mask": ((70, 70), avatar_mask)},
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


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: psdwriter.py OUT.psd\n")
        sys.exit(2)
    write_psd(sys.argv[1], REALISTIC_SIZE[0], REALISTIC_SIZE[1], realistic_layers())
