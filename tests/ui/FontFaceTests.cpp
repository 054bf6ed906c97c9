// The description fonts of the completion list resolve to real installed faces, not to whatever
// fontconfig falls back to: Roboto from Debian's package, and the code font's oblique face.

#include "platform/graphics/Font.h"
#include "platform/graphics/PangoSupport.h"

#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <string>

using graphics::Font;

TEST(FontFaces, NamedFacesLoadFromTheirInstalledFamilyAndStyle)
{
    struct Case {
        const char* name;
        const char* family; // what fontconfig must really give
        bool slanted;
    };
    const Case cases[] = {
        { "Roboto-Regular", "Roboto", false },
        { "RobotoMono-Italic", "DejaVu Sans Mono", true },
        { "RobotoMono-Regular", "DejaVu Sans Mono", false },
    };
    for (const Case& c : cases) {
        Font font = Font::named(c.name, 12);
        EXPECT_EQ(font.installedFamily(), c.family) << c.name;
        PangoFont* loaded = pango_context_load_font(graphics::sharedPangoContext(), font.pangoDescription());
        ASSERT_TRUE(loaded) << c.name;
        PangoFontDescription* face = pango_font_describe(loaded);
        EXPECT_EQ(std::string(pango_font_description_get_family(face)), c.family) << c.name << ": is the package installed?";
        EXPECT_EQ(pango_font_description_get_style(face) != PANGO_STYLE_NORMAL, c.slanted) << c.name;
        EXPECT_EQ(pango_font_description_get_weight(face), PANGO_WEIGHT_NORMAL) << c.name;
        pango_font_description_free(face);
        g_object_unref(loaded);
    }
    // Both italic names of the code font name the same family as its regular face.
    EXPECT_EQ(Font::named("RobotoMono-Italic", 11).familyName(), "Roboto Mono");
    EXPECT_EQ(Font::named("Roboto-Regular", 11).familyName(), "Roboto");
}
