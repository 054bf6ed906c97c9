#pragma once
// The one Pango context used to lay out and measure text (font metrics, bounding rectangles, text
// layouts), and the desktop's font rendering settings it follows. Main thread only, like every
// view.

typedef struct _PangoContext PangoContext;
typedef struct _cairo_font_options cairo_font_options_t;

namespace graphics {

PangoContext* sharedPangoContext();

// Takes the desktop's font rendering settings: antialiasing, hinting and sub-pixel order from
// `options` (null: the defaults, grey antialiasing without hinting), and its text scaling factor
// (1 when the desktop does not scale text). Metrics stay unhinted, so measured and drawn widths
// agree. Text measured or laid out afterwards follows them; layouts made before keep what they had
// until they are made again.
void setDesktopFontOptions(const cairo_font_options_t* options, double textScale);
double desktopTextScale();
// Changes whenever the settings above change: caches of measurements compare it.
unsigned fontSettingsGeneration();

} // namespace graphics
