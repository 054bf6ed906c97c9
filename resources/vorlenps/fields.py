"""Factors per document pixel, kept only where they are not constant.

A box is (left, top, right, bottom) in document pixels; right and bottom are excluded. Arrays are
float32, rows × columns, laid over a box.
"""

import numpy


def intersection(a, b):
    if a is None or b is None:
        return None
    left, top, right, bottom = max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])
    return (left, top, right, bottom) if right > left and bottom > top else None


def union(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def area(box):
    return 0 if box is None else (box[2] - box[0]) * (box[3] - box[1])


def place(values, box, target, outside=0.0):
    """`values` over `box` as an array over `target`, `outside` where `box` does not reach."""
    out = numpy.full((target[3] - target[1], target[2] - target[0]), outside, dtype=numpy.float32)
    common = intersection(box, target)
    if common is not None:
        out[common[1] - target[1]:common[3] - target[1], common[0] - target[0]:common[2] - target[0]] = \
            values[common[1] - box[1]:common[3] - box[1], common[0] - box[0]:common[2] - box[0]]
    return out


class Field:
    """A factor for every pixel of the document: `values` over `box`, `outside` everywhere else
    (a field without a box is `outside` everywhere)."""

    __slots__ = ("box", "values", "outside")

    def __init__(self, box=None, values=None, outside=1.0):
        if box is None or values is None:
            box, values = None, None
        self.box, self.values, self.outside = box, values, float(outside)

    @staticmethod
    def constant(value):
        return Field(None, None, value)

    def is_constant(self, value):
        return self.box is None and self.outside == value

    def over(self, box):
        """The factor over `box`, as an array."""
        if self.box is None:
            return numpy.full((box[3] - box[1], box[2] - box[0]), self.outside, dtype=numpy.float32)
        return place(self.values, self.box, box, self.outside)

    def reach(self, box):
        """Where a layer over `box` can show under this factor: `box`, cut to this field's box when
        the factor is nothing outside it; None when it cannot show at all."""
        if self.outside == 0.0:
            return intersection(box, self.box)
        return box

    def within(self, box):
        """The same factor over `box`, for a use that never looks outside `box`: the factor's
        constant outside becomes part of the values, so that only 0 is left outside."""
        if box is None:
            return Field.constant(0.0)
        return Field(box, self.over(box), 0.0)

    def times(self, other):
        if self.is_constant(1.0):
            return other
        if other.is_constant(1.0):
            return self
        if self.is_constant(0.0) or other.is_constant(0.0):
            return Field.constant(0.0)
        if self.box is None and other.box is None:
            return Field.constant(self.outside * other.outside)
        # The product differs from its constant wherever either factor does; where one factor is
        # nothing outside its box, only that box matters.
        boxes = [field.box for field in (self, other) if field.box is not None]
        if self.outside == 0.0 and self.box is not None and other.outside == 0.0 and other.box is not None:
            box = intersection(self.box, other.box)
            if box is None:
                return Field.constant(0.0)
        elif self.outside == 0.0 and self.box is not None:
            box = self.box
        elif other.outside == 0.0 and other.box is not None:
            box = other.box
        else:
            box = boxes[0] if len(boxes) == 1 else union(*boxes)
        return Field(box, self.over(box) * other.over(box), self.outside * other.outside)
