"""Writes a Photoshop document's layer tree for the preview, one layer at a time.

The preview draws each layer's image on its own: the image times the layer's opacity, a group's
layers drawn together and then faded by the group's opacity, hidden layers not at all. What the
design application does to a layer's pixels beyond that is baked into the layer's image here:

- the layer's own mask and fill opacity;
- the masks of the groups it is in;
- clipping: a layer clipped to the layer or group below it shows only where that base shows, and
  the base's opacity and mask reach it; a layer clipped to a hidden base is exported hidden.

Where a group's mask or a clipping base is partly transparent over layers that overlap, drawing the
layers one by one would show the lower ones too strongly (the design application fades the group's
or base's composite as a whole, not each layer). So each layer's image takes the share of the
composite that is its own: working from the top down, a layer's alpha is cut by what the layers
above it already cover of that group. The layers then add up to the design's composite exactly.

Layers whose pixels depend on what lies below them (blend modes other than normal and
pass-through, adjustments) and layer effects cannot be drawn so; they are exported as they are,
drawn as normal layers, and named (notdrawable.py)."""

import json
import os

import numpy

import pixels
from fields import Field, area, intersection, place, union
from notdrawable import NotDrawable


def _kept(factor, transmittance):
    """What of its own alpha a layer keeps, per pixel, in a group that fades by `factor` when the
    layers above it in that group let `transmittance` through: P / (1 − factor + factor × P).
    Where the layers above cover everything and nothing fades, the layer keeps its alpha (it is
    not seen there anyway)."""
    denominator = 1.0 - factor + factor * transmittance
    with numpy.errstate(divide="ignore", invalid="ignore"):
        kept = numpy.where(denominator > 0, transmittance / denominator, 1.0)
    return kept.astype(numpy.float32)


class Exporter:
    """Writes "images/<n>.png", "layers.json" and "layers.json.js" into a work folder. The tree
    lists each level's layers top first; a frame is relative to its group's frame; a group's frame
    holds all of its layers (hidden ones too)."""

    def __init__(self, psd, work_folder, say=print):
        self.psd = psd
        self.work_folder = work_folder
        self.images_folder = os.path.join(work_folder, "images")
        self.say = say
        self.counter = 0
        self.total = sum(1 for _ in psd.descendants(include_clip=False))
        self.not_drawable = NotDrawable()

    # --- The tree.

    @staticmethod
    def units(container):
        """The container's layers top first, each with the layers clipped to it (top first)."""
        found = []
        for layer in reversed(list(container)):
            if layer.clipping_layer and getattr(layer, "_has_clip_target", True):
                continue  # goes with its base
            clipped = list(reversed(getattr(layer, "clip_layers", None) or []))
            found.append((layer, clipped))
        return found

    def stack(self, container, factor, need, path):
        """Exports the container's layers so that together they draw `factor` × the design's
        composite of them. Answers their nodes and, when `need` is a box, the design's coverage of
        the composite over it."""
        # Only where the factor is neither nothing nor everything do the layers' shares depend on
        # each other: a factor that is so outside its box too is laid over all of the layers.
        if factor.outside not in (0.0, 1.0):
            factor = factor.within(pixels.extent(container))
        tracking = factor.box is not None
        region = factor.box
        above = numpy.ones((region[3] - region[1], region[2] - region[0]), dtype=numpy.float32) if tracking else None
        through = numpy.ones((need[3] - need[1], need[2] - need[0]), dtype=numpy.float32) if need else None
        nodes = []
        for base, clipped in self.units(container):
            share = Field(region, factor.values * _kept(factor.values, above), factor.outside) if tracking else factor
            shown = base.visible
            want = union(region if tracking else None, need) if shown else None
            unit_nodes, alpha = self.unit(base, clipped, share, want, path)
            nodes.extend(unit_nodes)
            if alpha is not None:
                if tracking:
                    above *= 1.0 - place(alpha, want, region)
                if need:
                    through *= 1.0 - place(alpha, want, need)
        return nodes, (1.0 - through if need else None)

    def unit(self, base, clipped, share, want, path):
        """A layer with the layers clipped to it. Answers their nodes (top first) and the design's
        alpha of the whole over `want`."""
        if not clipped:
            node, alpha = self.layer(base, share, want, path)
            return [node], alpha
        box = pixels.extent(base)
        opacity = base.opacity / 255.0
        if box is None:
            base_coverage, reach = None, Field.constant(0.0)
        else:
            base_coverage = self.coverage(base, box)
            reach = Field(box, share.over(box) * opacity * base_coverage, 0.0)
        nodes = []
        above = numpy.ones((box[3] - box[1], box[2] - box[0]), dtype=numpy.float32) if box else None
        for layer in clipped:
            if box is None or not base.visible or not layer.visible:
                node, _ = self.layer(layer, reach, None, path)
            else:
                node, alpha = self.layer(layer, Field(box, reach.values * _kept(reach.values, above), 0.0), box, path)
                above *= 1.0 - alpha
            # A layer clipped to a hidden base is not seen.
            node["visible"] = node["visible"] and bool(base.visible)
            nodes.append(node)
        if box is not None and base.visible:
            # The base's own share: its alpha is `reach` where the clipped layers let it through.
            base_share = Field(box, share.over(box) * _kept(reach.values, above), 0.0)
        else:
            base_share = share
        node, _ = self.layer(base, base_share, None, path)
        nodes.append(node)
        if want is None or base_coverage is None or not base.visible:
            return nodes, None
        return nodes, place(opacity * base_coverage, box, want)

    def coverage(self, layer, box):
        """The design's coverage of a layer or group over `box`, before the layer's opacity."""
        if not layer.is_group():
            own = pixels.own_box(layer)
            inside = intersection(own, box) if own else None
            if inside is None or not pixels.has_own_pixels(layer):
                return numpy.zeros((box[3] - box[1], box[2] - box[0]), dtype=numpy.float32)
            return place(pixels.coverage(layer, inside), inside, box)
        through = numpy.ones((box[3] - box[1], box[2] - box[0]), dtype=numpy.float32)
        for base, _ in self.units(layer):
            if base.visible and not self.is_adjustment(base):
                through *= 1.0 - base.opacity / 255.0 * self.coverage(base, box)
        mask = pixels.mask_field(layer)
        return (1.0 - through) * (mask.over(box) if not mask.is_constant(1.0) else 1.0)

    @staticmethod
    def is_adjustment(layer):
        from psd_tools.api.layers import AdjustmentLayer
        return isinstance(layer, AdjustmentLayer)

    def layer(self, layer, share, want, path):
        """Exports one layer (a group with its layers) drawn at `share` × its design alpha. Answers
        its node and its design alpha over `want`."""
        self.counter += 1
        number = self.counter
        self.say("Exporting layer %d of %d" % (number, self.total))
        for line in self.not_drawable.check(layer, path + [layer.name]):
            self.say(line)
        node = {
            "name": layer.name,
            "id": layer.layer_id if layer.layer_id >= 0 else number,
            "kind": layer.kind,
            "visible": bool(layer.visible),
            "opacity": round(layer.opacity / 255.0, 4),
            "frame": {"x": 0, "y": 0, "width": 0, "height": 0},
            "image": None,
            "children": [],
        }
        opacity = layer.opacity / 255.0
        alpha = None
        if layer.is_group():
            mask = pixels.mask_field(layer)
            children, coverage = self.stack(layer, share.times(mask), want, path + [layer.name])
            node["children"] = children
            box = None
            for child in children:
                box = union(box, child.get("_box"))
            for child in children:
                self.place(child, box)
                child.pop("_box", None)
            if want is not None:
                alpha = coverage * opacity
                if not mask.is_constant(1.0):
                    alpha *= mask.over(want)
        else:
            box = pixels.own_box(layer)
            drawn = share.reach(box) if box and pixels.has_own_pixels(layer) and not self.is_adjustment(layer) else None
            image = self.write_image(layer, drawn, share, number, want is not None) if drawn else None
            if image is not None:
                node["image"], box, coverage = image
                if want is not None:
                    alpha = place(coverage * opacity, box, want)
        if box is not None:
            node["_box"] = box
        if want is not None and alpha is None:
            alpha = numpy.zeros((want[3] - want[1], want[2] - want[0]), dtype=numpy.float32)
        return node, alpha

    def write_image(self, layer, box, share, number, want_coverage):
        """Writes the layer's pixels over `box` at `share` × their coverage; answers the node's
        image entry, the box and (when `want_coverage`) the design's coverage over it; None when
        the layer has no pixels."""
        from PIL import Image
        image, masked = pixels.read_rgba(layer, box)
        if image is None:
            return None
        mask = pixels.mask_field(layer) if not masked else Field.constant(1.0)
        unchanged = share.is_constant(1.0) and mask.is_constant(1.0) and pixels.fill_opacity(layer) == 1.0
        coverage = pixels.coverage(layer, box, image, masked) if want_coverage or not unchanged else None
        if not unchanged:
            drawn = coverage * share.over(box) if not share.is_constant(1.0) else coverage
            rgba = numpy.array(image)
            rgba[..., 3] = numpy.clip(numpy.rint(drawn * 255.0), 0, 255).astype(numpy.uint8)
            image = Image.fromarray(rgba, "RGBA")
            del rgba, drawn
        name = "%d.png" % number
        image.save(os.path.join(self.images_folder, name), format="PNG")
        return {"path": "images/" + name, "width": image.width, "height": image.height}, box, coverage

    @staticmethod
    def place(node, parent_box):
        """Sets the node's frame from its document box, relative to the parent's box."""
        box = node.get("_box")
        if box is None:
            return
        origin_x, origin_y = (parent_box[0], parent_box[1]) if parent_box else (0, 0)
        node["frame"] = {"x": box[0] - origin_x, "y": box[1] - origin_y, "width": box[2] - box[0], "height": box[3] - box[1]}

    def run(self, folder_name):
        os.mkdir(self.images_folder)
        tree, _ = self.stack(self.psd, Field.constant(1.0), None, [])
        for node in tree:
            self.place(node, None)
            node.pop("_box", None)
        text = json.dumps(tree, ensure_ascii=True, indent=2)
        with open(os.path.join(self.work_folder, "layers.json"), "w", encoding="utf-8") as out:
            out.write(text + "\n")
        key = json.dumps("imported/" + folder_name, ensure_ascii=True)
        script = json.dumps(tree, ensure_ascii=True).replace("</", "<\\/")
        with open(os.path.join(self.work_folder, "layers.json.js"), "w", encoding="utf-8") as out:
            out.write("(window.VorlenImported = window.VorlenImported || {})[%s] = %s;\n" % (key, script))
