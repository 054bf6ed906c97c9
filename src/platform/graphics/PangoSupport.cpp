#include "platform/graphics/PangoSupport.h"

#include <pango/pangocairo.h>

namespace graphics {

PangoContext* sharedPangoContext()
{
    // Kept for the life of the process: creating a context per measurement costs a font-map lookup.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, 72.0);
        // Unhinted metrics: text measures the same at every position and in every surface, so
        // measured widths and drawn widths agree (the platform's sub-pixel positioning).
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        return c;
    }();
    return context;
}

} // namespace graphics
