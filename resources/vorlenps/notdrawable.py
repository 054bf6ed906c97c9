"""What the preview cannot draw as the design does: layers whose pixels depend on what lies below
them (blend modes other than normal and pass-through, adjustment layers) and layer effects. Such
layers are exported like any other, drawn as normal layers by the preview, and named to the user:
one line each while the export runs, a summary per kind at its end, and all of them in one JSON
line for the log."""

import re

# Kinds of trouble, in the order the summary names them: (key, the summary's text for one layer,
# for several).
KINDS = (
    ("blend mode", "layer uses a blend mode the preview draws as normal", "layers use blend modes the preview draws as normal"),
    ("adjustment", "layer is an adjustment the preview does not apply", "layers are adjustments the preview does not apply"),
    ("effects", "layer has effects the preview does not draw", "layers have effects the preview does not draw"),
)


def words(name):
    """An identifier as words: "LINEAR_DODGE" and "DropShadow" become "linear dodge", "drop shadow"."""
    name = re.sub(r"(?<=[a-z])(?=[A-Z])", " ", name.replace("_", " "))
    return " ".join(name.lower().split())


def plain(text):
    """A layer name fit for one line of text: control characters (line breaks) become spaces."""
    return "".join(" " if ord(c) < 32 or 127 <= ord(c) < 160 else c for c in text)


def troubles(layer):
    """[(kind, detail)] for what the preview cannot draw of this layer itself."""
    from psd_tools.api.layers import AdjustmentLayer
    from psd_tools.constants import BlendMode
    found = []
    if isinstance(layer, AdjustmentLayer):
        found.append(("adjustment", words(layer.kind)))
    elif layer.blend_mode not in (BlendMode.NORMAL, BlendMode.PASS_THROUGH):
        found.append(("blend mode", words(layer.blend_mode.name)))
    try:
        effects = [words(type(effect).__name__) for effect in layer.effects if effect.enabled] if layer.has_effects() else []
    except Exception:  # effects psd-tools does not know: still effects the preview does not draw
        effects = ["effects"]
    if effects:
        found.append(("effects", ", ".join(effects)))
    return found


class NotDrawable:
    """The layers found so far, in the order the export meets them."""

    def __init__(self):
        self.entries = []

    def check(self, layer, path):
        """Notes the layer's troubles; answers the status line for each."""
        lines = []
        for kind, detail in troubles(layer):
            self.entries.append({"name": layer.name, "path": path, "reason": kind, "detail": detail})
            name = plain(layer.name)
            if kind == "blend mode":
                lines.append('Layer "%s" uses the blend mode %s, which the preview draws as normal' % (name, detail))
            elif kind == "adjustment":
                lines.append('Layer "%s" is an adjustment (%s), which the preview does not apply' % (name, detail))
            else:
                lines.append('Layer "%s" has effects the preview does not draw (%s)' % (name, detail))
        return lines

    def summary(self):
        """One line per kind of trouble: "2 layers use blend modes the preview draws as normal:
        Highlight (multiply), Glow (screen)"."""
        lines = []
        for kind, one, several in KINDS:
            entries = [entry for entry in self.entries if entry["reason"] == kind]
            if entries:
                names = ", ".join("%s (%s)" % (plain(entry["name"]), entry["detail"]) for entry in entries)
                lines.append("%d %s: %s" % (len(entries), one if len(entries) == 1 else several, names))
        return lines

    def record(self):
        """The JSON object the log keeps."""
        return {"notDrawable": self.entries, "summary": self.summary()}
