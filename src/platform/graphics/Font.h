#pragma once
// A font by name and size, resolved through fontconfig to an installed face with Pango.
//
// The application names fonts by their PostScript-style names ("HelveticaNeue-Light",
// "RobotoMono-Regular"). This machine has other faces, so each known name maps to an installed
// family and weight (see the table in Font.cpp and docs below). A name that is not in the table
// is handed to fontconfig as a family name, which always finds some face.
//
//   name                         family               weight
//   System (systemFont)          DejaVu Sans          400
//   System-Bold                  DejaVu Sans          700
//   HelveticaNeue                DejaVu Sans          400
//   HelveticaNeue-Medium         DejaVu Sans          500 (resolves to Book)
//   HelveticaNeue-Bold           DejaVu Sans          700
//   HelveticaNeue-Light          DejaVu Sans          300 (resolves to ExtraLight)
//   HelveticaNeue-UltraLight     DejaVu Sans          200 (ExtraLight)
//   HelveticaNeue-Italic         DejaVu Sans Oblique  400
//   HelveticaNeue-BoldItalic     DejaVu Sans Oblique  700
//   RobotoMono-Regular, Menlo-Regular   DejaVu Sans Mono   400
//   RobotoMono-Bold, Menlo-Bold         DejaVu Sans Mono   700
//   RobotoMono-Italic            DejaVu Sans Mono Oblique  400
//   Roboto-Regular               Roboto               400 (fonts-roboto-unhinted)

#include <memory>
#include <optional>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace graphics {

struct FontMetrics {
    double ascender = 0;  // above the baseline, positive
    double descender = 0; // below the baseline, positive
    double lineHeight = 0; // ascender + descender
};

class Font {
public:
    // The font of that name at `pointSize`.
    static Font named(const std::string& fontName, double pointSize);
    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);

    // The face of this font at another size.
    Font withSize(double pointSize) const { return named(m_fontName, pointSize); }

    const std::string& fontName() const { return m_fontName; }
    // The family the face belongs to ("Helvetica Neue" for "HelveticaNeue-Light").
    const std::string& familyName() const { return m_familyName; }
    // The regular face of the family ("HelveticaNeue" for "HelveticaNeue-Light").
    const std::string& regularFaceName() const { return m_regularFaceName; }
    double pointSize() const { return m_pointSize; }
    int weight() const { return m_weight; }

    // The installed family fontconfig is asked for.
    const std::string& installedFamily() const { return m_installedFamily; }
    // Owned by the font; valid as long as any copy of it lives.
    const PangoFontDescription* pangoDescription() const { return m_description.get(); }

    // Measured once per face and size and kept; main thread only, like all text measurement.
    FontMetrics metrics() const;

    bool operator==(const Font& other) const { return m_fontName == other.m_fontName && m_pointSize == other.m_pointSize; }

private:
    Font() = default;

    std::string m_fontName;
    std::string m_familyName;
    std::string m_regularFaceName;
    std::string m_installedFamily;
    double m_pointSize = 0;
    int m_weight = 400;
    std::shared_ptr<PangoFontDescription> m_description;
};

} // namespace graphics
