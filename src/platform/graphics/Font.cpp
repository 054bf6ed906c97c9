/*
 * Resolves a font name to an installed family, weight and slant through a fixed table, and builds
 * the Pango description that text layout uses. Names missing from the table pass through as family
 * names. Measuring goes through a shared Pango context, and the results are kept in a cache for
 * the rest of the run.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/PangoSupport.h"

#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>

namespace graphics {

namespace {

// One row of the name table. The views point at string literals, so they stay valid for the whole
// run.
struct FaceMapping {
    std::string_view fontName;
    // This and the next field are what the font reports about itself; they play no part in
    // choosing the installed face.
    std::string_view familyName;
    std::string_view regularFaceName;
    std::string_view installedFamily;
    // On Pango's scale, where 400 is normal and 700 is bold.
    int weight;
    bool italic = false;
};

// Names the application uses, mapped to installed faces: fonts-dejavu, and Roboto (see Font.h).
constexpr std::array kFaces {
    FaceMapping { "System", "System", "System", "DejaVu Sans", 400 },
    FaceMapping { "System-Bold", "System", "System", "DejaVu Sans", 700 },
    FaceMapping { "HelveticaNeue", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 400 },
    FaceMapping { "HelveticaNeue-Medium", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 500 },
    FaceMapping { "HelveticaNeue-Bold", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 700 },
    FaceMapping { "HelveticaNeue-Light", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 300 },
    FaceMapping { "HelveticaNeue-UltraLight", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 200 },
    FaceMapping { "HelveticaNeue-Italic", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 400, true },
    FaceMapping { "HelveticaNeue-BoldItalic", "Helvetica Neue", "HelveticaNeue", "DejaVu Sans", 700, true },
    FaceMapping { "RobotoMono-Regular", "Roboto Mono", "RobotoMono-Regular", "DejaVu Sans Mono", 400 },
    FaceMapping { "RobotoMono-Bold", "Roboto Mono", "RobotoMono-Regular", "DejaVu Sans Mono", 700 },
    FaceMapping { "RobotoMono-Italic", "Roboto Mono", "RobotoMono-Regular", "DejaVu Sans Mono", 400, true },
    // Debian's fonts-roboto-unhinted has the real face.
    FaceMapping { "Roboto-Regular", "Roboto", "Roboto-Regular", "Roboto", 400 },
    FaceMapping { "Menlo-Regular", "Menlo", "Menlo-Regular", "DejaVu Sans Mono", 400 },
    FaceMapping { "Menlo-Bold", "Menlo", "Menlo-Regular", "DejaVu Sans Mono", 700 },
};

} // namespace

Font Font::named(const std::string& fontName, double pointSize)
{
    // These values are the fallback for an unknown name: the name itself serves as family, regular
    // face and installed family, with the default weight of 400 and no slant. A style suffix in
    // such a name is therefore not interpreted.
    Font font;
    font.m_fontName = fontName;
    font.m_pointSize = pointSize;
    font.m_familyName = fontName;
    font.m_regularFaceName = fontName;
    font.m_installedFamily = fontName;
    bool italic = false;
    for (const FaceMapping& face : kFaces) {
        // The match is exact, including case, and the first matching row wins.
        if (face.fontName == fontName) {
            italic = face.italic;
            font.m_familyName = face.familyName;
            font.m_regularFaceName = face.regularFaceName;
            font.m_installedFamily = face.installedFamily;
            font.m_weight = face.weight;
            break;
        }
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.m_installedFamily.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.m_weight));
    if (italic)
        pango_font_description_set_style(description, PANGO_STYLE_OBLIQUE);
    // In points: one point is one device unit at the shared context's 72 dots per inch, which the
    // desktop's text scaling raises.
    pango_font_description_set_size(description, int(std::lround(pointSize * PANGO_SCALE)));
    // Copies of the font share this one description, and the last copy to go frees it. A change
    // made through one copy would show in all the others.
    font.m_description = std::shared_ptr<PangoFontDescription>(description, pango_font_description_free);
    return font;
}

// The alias "System" is kept as the font's name, so `withSize` finds the same table row again.
Font Font::systemFont(double pointSize) { return named("System", pointSize); }
Font Font::boldSystemFont(double pointSize) { return named("System-Bold", pointSize); }

FontMetrics Font::metrics() const
{
    // Asked for every laid-out run with a line height: kept per face and size (main thread only).
    // The desktop's text scaling changes every measurement: the generation is part of the key.
    static std::map<std::tuple<std::string, double, unsigned>, FontMetrics> cache;
    // Name and size are enough to identify the face, because `named` derives weight, slant and
    // family from the name alone. Entries of earlier generations stay in the map but are no longer
    // matched.
    auto key = std::make_tuple(m_fontName, m_pointSize, fontSettingsGeneration());
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    PangoContext* context = sharedPangoContext();
    // The null language makes Pango use the language of the context. The returned metrics are a
    // reference owned here, released below once the numbers have been copied out.
    PangoFontMetrics* metrics = pango_context_get_metrics(context, m_description.get(), nullptr);
    FontMetrics result;
    // Pango measures in 1/1024 of a unit: 12800 becomes 12.5.
    result.ascender = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    result.descender = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    result.lineHeight = result.ascender + result.descender;
    pango_font_metrics_unref(metrics);
    cache.emplace(key, result);
    return result;
}

} // namespace graphics
