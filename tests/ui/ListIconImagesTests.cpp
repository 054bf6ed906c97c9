// The completion list's type icons and documentation-link images load by name from the resources,
// each pair (normal and active) drawing something and differing from each other.

#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using graphics::Image;

namespace {

// Whether any pixel of the image is visible, and the colour of the first visible one.
std::optional<graphics::Color> firstVisiblePixel(const Image& image)
{
    for (int y = 0; y < int(image.size().height); ++y) {
        for (int x = 0; x < int(image.size().width); ++x) {
            graphics::Color pixel = image.pixelAt(x, y);
            if (pixel.alpha > 0.5)
                return pixel;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(ListIconImages, EveryTypeIconAndDocumentationLinkLoadsInBothStates)
{
    struct Case {
        std::string normal;
        std::string active;
        double side;
    };
    std::vector<Case> cases;
    for (const char* type : { "array", "boolean", "function", "language", "number", "object", "string", "layer" })
        cases.push_back({ std::string("icon-ac-") + type, std::string("icon-ac-") + type + "-active", 16 });
    cases.push_back({ "icon-docs-link", "icon-docs-link-active", 16 });
    cases.push_back({ "icon-docs-link-large", "icon-docs-link-active-large", 22 });

    for (const Case& c : cases) {
        std::optional<Image> normal = Image::named(c.normal);
        std::optional<Image> active = Image::named(c.active);
        ASSERT_TRUE(normal) << c.normal;
        ASSERT_TRUE(active) << c.active;
        EXPECT_TRUE(normal->isVector()) << c.normal;
        EXPECT_EQ(normal->size(), (graphics::Size { c.side, c.side })) << c.normal;
        EXPECT_EQ(active->size(), normal->size()) << c.active;
        auto normalInk = firstVisiblePixel(*normal);
        auto activeInk = firstVisiblePixel(*active);
        ASSERT_TRUE(normalInk) << c.normal << " draws nothing";
        ASSERT_TRUE(activeInk) << c.active << " draws nothing";
        EXPECT_FALSE(normalInk->isClose(*activeInk, 0.05)) << c.normal << " and its active image look alike";
    }
}
