"""A layer's own pixels, read one layer at a time with psd-tools: its colours, and its coverage
(its alpha times its mask and fill opacity, without its opacity). Nothing here composites layers."""

import numpy

from fields import Field, intersection, union


class ExportError(Exception):
    pass


def check_pixel_count(width, height, what):
    # The same limit PIL applies to images it opens: psd-tools makes its images from raw channel
    # data, which PIL's own guard never sees.
    from PIL import Image
    limit = Image.MAX_IMAGE_PIXELS
    if limit and width * height > 2 * limit:
        raise ExportError("%s is too large (%d x %d pixels)" % (what, width, height))


def own_box(layer):
    """The layer's pixel box, or None when it has none."""
    left, top, right, bottom = layer.bbox
    return (left, top, right, bottom) if right > left and bottom > top else None


def extent(layer):
    """The box holding all of a layer's pixels; for a group, all of its layers' (hidden ones too)."""
    if layer.is_group():
        box = None
        for child in layer:
            box = union(box, extent(child))
        return box
    return own_box(layer)


def fill_opacity(layer):
    from psd_tools.constants import Tag
    return layer.tagged_blocks.get_data(Tag.BLEND_FILL_OPACITY, 255) / 255.0


def mask_field(layer):
    """The layer's (or group's) mask as a factor: its pixels over its box, its colour outside,
    times its density. A layer without a mask, or with its mask switched off, gets 1."""
    if not layer.has_mask() or layer.mask.disabled:
        return Field.constant(1.0)
    mask = layer.mask
    density = 255
    if mask.parameters:
        density = mask.parameters.user_mask_density
        if density is None:
            density = mask.parameters.vector_mask_density
        if density is None:
            density = 255
    scale = density / 255.0
    outside = mask.background_color / 255.0 * scale
    box = (mask.left, mask.top, mask.right, mask.bottom)
    image = mask.topil() if box[2] > box[0] and box[3] > box[1] else None
    if image is None:
        return Field.constant(outside)
    check_pixel_count(image.width, image.height, "a mask")
    values = numpy.asarray(image.convert("L"), dtype=numpy.float32)
    values *= scale / 255.0
    return Field(box, values, outside)


def has_own_pixels(layer):
    return not layer.is_group() and own_box(layer) is not None and (layer.has_pixels() or _has_fill(layer))


def _has_fill(layer):
    from psd_tools.constants import Tag
    return any(tag in layer.tagged_blocks for tag in (Tag.SOLID_COLOR_SHEET_SETTING, Tag.PATTERN_FILL_SETTING,
                                                      Tag.GRADIENT_FILL_SETTING, Tag.VECTOR_STROKE_CONTENT_DATA))


def read_rgba(layer, box):
    """The layer's own pixels over `box` (inside its own box) as an RGBA image, and whether its
    mask is already in them. A layer without pixel data but with a fill (a shape or fill layer)
    is drawn by psd-tools, alone."""
    full = own_box(layer)
    check_pixel_count(full[2] - full[0], full[3] - full[1], "a layer")
    if layer.has_pixels():
        image = layer.topil()
        masked = False
        if image is not None and "A" not in image.mode:
            # Modes PIL keeps no alpha with (CMYK): the layer's transparency comes on its own.
            from psd_tools.constants import ChannelID
            alpha = layer.topil(ChannelID.TRANSPARENCY_MASK)
            if alpha is not None:
                image = image.convert("RGB")
                image.putalpha(alpha)
    else:
        opacity, had_target = layer.opacity, getattr(layer, "_has_clip_target", True)
        try:
            layer.opacity = 255
            layer._has_clip_target = False  # drawn on its own here
            image = layer.composite(viewport=full, layer_filter=lambda other: other is layer)
        finally:
            layer.opacity, layer._has_clip_target = opacity, had_target
        masked = True
    if image is None:
        return None, False
    if image.mode != "RGBA":
        image = image.convert("RGBA")
    if box != full:
        image = image.crop((box[0] - full[0], box[1] - full[1], box[2] - full[0], box[3] - full[1]))
    return image, masked


def coverage(layer, box, image=None, masked=False):
    """The layer's coverage over `box` (float32): alpha × mask × fill opacity, without opacity."""
    if image is None:
        image, masked = _alpha_only(layer, box)
    if image is None:
        return numpy.zeros((box[3] - box[1], box[2] - box[0]), dtype=numpy.float32)
    alpha = numpy.asarray(image.getchannel("A") if image.mode == "RGBA" else image, dtype=numpy.float32)
    alpha *= fill_opacity(layer) / 255.0
    if not masked:
        mask = mask_field(layer)
        if not mask.is_constant(1.0):
            alpha *= mask.over(box)
    return alpha


def _alpha_only(layer, box):
    """The alpha channel alone over `box` (cheaper than the colours), as an L image."""
    from PIL import Image
    from psd_tools.constants import ChannelID
    full = own_box(layer)
    if full is None or intersection(full, box) != box:
        raise ValueError("coverage asked outside the layer")
    if not layer.has_pixels():
        image, masked = read_rgba(layer, box)
        return image, masked
    check_pixel_count(full[2] - full[0], full[3] - full[1], "a layer")
    alpha = layer.topil(ChannelID.TRANSPARENCY_MASK)
    if alpha is None:
        alpha = Image.new("L", (full[2] - full[0], full[3] - full[1]), 255)
    if box != full:
        alpha = alpha.crop((box[0] - full[0], box[1] - full[1], box[2] - full[0], box[3] - full[1]))
    return alpha, False
