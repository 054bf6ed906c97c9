#pragma once
// The one Pango context used to measure text outside of drawing (font metrics, bounding
// rectangles). Main thread only, like every view.

typedef struct _PangoContext PangoContext;

namespace graphics {

PangoContext* sharedPangoContext();

} // namespace graphics
