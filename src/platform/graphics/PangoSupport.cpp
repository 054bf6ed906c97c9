#include "platform/graphics/PangoSupport.h"

#include <pango/pangocairo.h>

namespace graphics {

namespace {

struct Settings {
    double textScale = 1;
    unsigned generation = 0;
};

Settings& settings()
{
    static Settings value;
    return value;
}

// Unhinted metrics whatever the desktop asks: text measures the same at every position and in
// every surface, so measured widths and drawn widths agree (the platform's sub-pixel positioning).
void apply(PangoContext* context, const cairo_font_options_t* desktop, double textScale)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    if (desktop)
        cairo_font_options_merge(options, desktop);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // One point is one device unit at 72 dots per inch; the desktop's text scaling enlarges it.
    pango_cairo_context_set_resolution(context, 72.0 * textScale);
    pango_context_changed(context);
}

} // namespace

PangoContext* sharedPangoContext()
{
    // Kept for the life of the process: creating a context per measurement costs a font-map lookup.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        apply(c, nullptr, 1);
        return c;
    }();
    return context;
}

void setDesktopFontOptions(const cairo_font_options_t* options, double textScale)
{
    if (!(textScale > 0))
        textScale = 1;
    apply(sharedPangoContext(), options, textScale);
    settings().textScale = textScale;
    ++settings().generation;
}

double desktopTextScale() { return settings().textScale; }

unsigned fontSettingsGeneration() { return settings().generation; }

} // namespace graphics
