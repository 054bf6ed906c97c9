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

std::string utf8ForPango(std::u16string_view text, std::vector<int>& byteOffsets)
{
    std::string utf8;
    utf8.reserve(text.size() + 8);
    byteOffsets.clear();
    byteOffsets.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        byteOffsets.push_back(int(utf8.size()));
        char32_t code = text[i];
        bool pair = code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        char buffer[6];
        utf8.append(buffer, size_t(g_unichar_to_utf8(gunichar(code), buffer)));
        if (pair) {
            ++i;
            byteOffsets.push_back(int(utf8.size()));
        }
    }
    byteOffsets.push_back(int(utf8.size()));
    return utf8;
}

} // namespace graphics
