"""Two compositors for the design import's tests, both independent of the exporter:

- `Reference` composites a document from the layer description psdwriter.py writes it from (never
  from the file), as the design application draws it: blend modes, clipping onto layers and groups
  (clipped layers drawn over the base's colour and cut to its coverage, the base's opacity and mask
  over them all), layer and group masks, fill opacity, group opacity, pass-through and isolated
  groups. It also finds which layers the preview cannot draw (blend modes, adjustments, effects) and
  where they show, and where clipping meets a half-covered base (there psd-tools' own composite
  follows another rule).
- `draw_export` draws an export folder ("layers.json" and its images) as the preview's runtime does:
  each layer's image at its frame, times the layer's opacity, a group's layers drawn together and
  then faded by the group's opacity, hidden layers not at all.

Colours are floats in [0, 1]: straight (not premultiplied) colour and alpha, height × width."""

import json
import os

import numpy
from PIL import Image

NOT_DRAWN_BLENDS = {"multiply", "screen", "overlay", "darken", "lighten", "difference"}


def _blend(mode, backdrop, source):
    if mode in ("normal", "pass"):
        return source
    if mode == "multiply":
        return backdrop * source
    if mode == "screen":
        return backdrop + source - backdrop * source
    if mode == "darken":
        return numpy.minimum(backdrop, source)
    if mode == "lighten":
        return numpy.maximum(backdrop, source)
    if mode == "difference":
        return numpy.abs(backdrop - source)
    if mode == "overlay":
        return numpy.where(backdrop <= 0.5, 2 * backdrop * source, 1 - 2 * (1 - backdrop) * (1 - source))
    raise ValueError(mode)


def _over(color, alpha, source, source_alpha, mode="normal"):
    """`source` (straight colour, alpha) composited onto (color, alpha) with a blend mode."""
    a = source_alpha[..., None]
    b = alpha[..., None]
    mixed = (1 - b) * source + b * _blend(mode, color, source)
    premultiplied = a * mixed + (1 - a) * b * color
    out_alpha = source_alpha + alpha * (1 - source_alpha)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        out = numpy.where(out_alpha[..., None] > 0, premultiplied / out_alpha[..., None], 0)
    return numpy.clip(out, 0, 1), out_alpha


class Reference:
    """The composite of a document described as psdwriter.py's layers (top layer first)."""

    def __init__(self, layers, size):
        self.width, self.height = size
        self.not_drawable = []  # names of layers the preview cannot draw as the design does
        self.not_drawn = numpy.zeros((self.height, self.width), bool)  # where they show
        self.clip_edges = numpy.zeros((self.height, self.width), bool)
        self.color = numpy.zeros((self.height, self.width, 3))
        self.alpha = numpy.zeros((self.height, self.width))
        self._find_not_drawable(layers)
        self.color, self.alpha = self._stack(layers, self.color, self.alpha, 1.0, set())

    def over(self, background):
        """The composite over an opaque colour (r, g, b in 0-255), as 8-bit RGB."""
        back = numpy.array(background, float) / 255
        out = self.color * self.alpha[..., None] + back * (1 - self.alpha[..., None])
        return numpy.round(out * 255).astype(numpy.uint8)

    def _find_not_drawable(self, layers):
        for layer in layers:
            mode = layer.get("blend", "pass" if "children" in layer else "normal")
            if mode in NOT_DRAWN_BLENDS or "adjustment" in layer or layer.get("effects"):
                self.not_drawable.append(layer["name"])
            if "children" in layer:
                self._find_not_drawable(layer["children"])

    # Fields over the canvas.
    def _canvas(self, value=0.0):
        return numpy.full((self.height, self.width), value, float)

    def _place(self, image, left, top, outside=0.0):
        """A 2-D array (or RGB array) over the canvas from one at (left, top)."""
        shape = (self.height, self.width) + image.shape[2:]
        out = numpy.full(shape, outside, float)
        x0, y0 = max(0, left), max(0, top)
        x1, y1 = min(self.width, left + image.shape[1]), min(self.height, top + image.shape[0])
        if x1 > x0 and y1 > y0:
            out[y0:y1, x0:x1] = image[y0 - top:y1 - top, x0 - left:x1 - left]
        return out

    def _mask(self, layer):
        if "mask" not in layer or layer.get("mask_disabled"):
            return 1.0
        left, top, image = layer["mask"]
        return self._place(numpy.asarray(image.convert("L"), float) / 255, left, top, layer.get("mask_outside", 0) / 255)

    def _pixels(self, layer):
        """Straight colour and coverage of a pixel layer over the canvas (None for an adjustment)."""
        if "image" not in layer:
            return None, None
        rgba = numpy.asarray(layer["image"].convert("RGBA"), float) / 255
        left, top = layer.get("left", 0), layer.get("top", 0)
        return self._place(rgba[..., :3], left, top), self._place(rgba[..., 3], left, top)

    def _units(self, layers):
        """The stack bottom first as units: (base, [layers clipped to it, bottom first])."""
        units = []
        for layer in reversed(layers):
            if layer.get("clipping") and units and not units[-1][0].get("_unclipped"):
                units[-1][1].append(layer)
            else:
                units.append((dict(layer, _unclipped=bool(layer.get("clipping"))), []))
        return units

    def _content(self, layer, color, alpha, visible_factor, named):
        """A unit's own colour and coverage before its opacity and mask: a layer's pixels, or a
        group's layers composited (on the backdrop when it passes through)."""
        if "children" in layer:
            isolated = layer.get("blend", "pass") != "pass"
            start_color = color if not isolated else numpy.zeros_like(color)
            start_alpha = alpha if not isolated else self._canvas()
            own = self._group_alpha(layer["children"])
            out_color, out_alpha = self._stack(layer["children"], start_color, start_alpha, visible_factor, named)
            if isolated:
                return out_color, out_alpha
            # A group passing through: its own colour from what it made of the backdrop.
            with numpy.errstate(divide="ignore", invalid="ignore"):
                ratio = numpy.where(own > 0, start_alpha / own, 1.0)
            group_color = numpy.clip(out_color + (out_color - start_color) * (ratio - start_alpha)[..., None], 0, 1)
            return group_color, own
        return self._pixels(layer)

    def _group_alpha(self, layers):
        """The coverage a group's shown layers make, before the group's own opacity and mask."""
        total = self._canvas()
        for base, clipped in self._units(layers):
            if base.get("hidden") or "adjustment" in base:
                continue
            if "children" in base:
                coverage = self._group_alpha(base["children"])
            else:
                coverage = self._pixels(base)[1]
            coverage = coverage * self._mask(base) * base.get("fill", 255) / 255 * base.get("opacity", 255) / 255
            total = coverage + total * (1 - coverage)
        return total

    def _stack(self, layers, color, alpha, visible_factor, named):
        for base, clipped in self._units(layers):
            if base.get("hidden") or "adjustment" in base:
                continue
            is_named = named | ({base["name"]} if base["name"] in self.not_drawable else set())
            base_color, coverage = self._content(base, color, alpha, visible_factor, is_named)
            if base_color is None:
                continue
            shown = [layer for layer in clipped if not layer.get("hidden") and "adjustment" not in layer]
            if shown:
                # Clipped layers are drawn over the base's colour and take its coverage.
                clip_color, clip_alpha = base_color, numpy.ones_like(coverage)
                for layer in shown:
                    layer_named = is_named | ({layer["name"]} if layer["name"] in self.not_drawable else set())
                    source, source_alpha = self._content(layer, clip_color, clip_alpha, visible_factor, layer_named)
                    source_alpha = source_alpha * self._mask(layer) * layer.get("fill", 255) / 255 * layer.get("opacity", 255) / 255
                    if layer_named:
                        self.not_drawn |= source_alpha * coverage > 1 / 512
                    self.clip_edges |= (coverage > 0) & (coverage < 1) & (source_alpha > 0)
                    clip_color, clip_alpha = _over(clip_color, clip_alpha, source, source_alpha, layer.get("blend", "normal"))
                base_color = clip_color
            unit_alpha = coverage * self._mask(base) * base.get("fill", 255) / 255 * base.get("opacity", 255) / 255
            if is_named:
                self.not_drawn |= unit_alpha > 1 / 512
            color, alpha = _over(color, alpha, base_color, unit_alpha, base.get("blend", "normal") if "children" not in base else
                                 ("normal" if base.get("blend", "pass") == "pass" else base["blend"]))
        return color, alpha


def psd_tools_composite(path):
    """psd-tools' own composite of the document file, as 8-bit RGBA."""
    from psd_tools import PSDImage
    return numpy.asarray(PSDImage.open(path).composite(force=True).convert("RGBA"))


def draw_export(folder, size):
    """The export folder drawn as the preview draws it: straight colour and alpha, as floats."""
    with open(os.path.join(folder, "layers.json"), encoding="utf-8") as text:
        tree = json.load(text)
    width, height = size
    color = numpy.zeros((height, width, 3))
    alpha = numpy.zeros((height, width))

    def place(array, x, y, outside=0.0):
        out = numpy.full((height, width) + array.shape[2:], outside, float)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(width, x + array.shape[1]), min(height, y + array.shape[0])
        if x1 > x0 and y1 > y0:
            out[y0:y1, x0:x1] = array[y0 - y:y1 - y, x0 - x:x1 - x]
        return out

    def draw(nodes, origin, color, alpha):
        for node in reversed(nodes):
            if not node.get("visible", True):
                continue
            frame = node["frame"]
            x, y = origin[0] + frame["x"], origin[1] + frame["y"]
            opacity = node.get("opacity", 1)
            if node.get("image"):
                rgba = numpy.asarray(Image.open(os.path.join(folder, node["image"]["path"])).convert("RGBA"), float) / 255
                color, alpha = _over(color, alpha, place(rgba[..., :3], x, y), place(rgba[..., 3], x, y) * opacity)
            if node.get("children"):
                group_color, group_alpha = draw(node["children"], (x, y), numpy.zeros_like(color), numpy.zeros_like(alpha))
                color, alpha = _over(color, alpha, group_color, group_alpha * opacity)
        return color, alpha

    return draw(tree, (0, 0), color, alpha)


def over(color, alpha, background):
    """Straight colour and alpha over an opaque colour (0-255), as 8-bit RGB."""
    back = numpy.array(background, float) / 255
    return numpy.round((color * alpha[..., None] + back * (1 - alpha[..., None])) * 255).astype(numpy.uint8)


if __name__ == "__main__":
    # psdcomposite.py NAME R,G,B OUT.json: the composite of psdwriter.py's document NAME over an
    # opaque colour, for tests run by an interpreter without numpy: its size, its RGB bytes and
    # where layers the preview cannot draw show (one byte a pixel), both base64, and their names.
    import base64
    import sys

    import psdwriter
    name, background, out = sys.argv[1], tuple(int(part) for part in sys.argv[2].split(",")), sys.argv[3]
    (width, height), make = psdwriter.DOCUMENTS[name]
    reference = Reference(make(), (width, height))
    with open(out, "w", encoding="utf-8") as text:
        json.dump({"width": width, "height": height, "notDrawable": reference.not_drawable,
                   "rgb": base64.b64encode(reference.over(background).tobytes()).decode("ascii"),
                   "notDrawn": base64.b64encode(reference.not_drawn.astype(numpy.uint8).tobytes()).decode("ascii")}, text)
