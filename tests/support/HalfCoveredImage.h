#pragma once
// A drawing that shows whether the screen's density is honoured: black up to x = 5.5 of a
// 10-point square, between two pixels at 1×, on a pixel edge at 2×; and a view that draws it.

#include "platform/appkit/View.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace testsupport {

// Writes the drawing as an SVG file under the temporary folder, named `prefix`, this process's
// id and ".svg"; the caller removes it.
inline std::filesystem::path writeHalfCoveredSvg(const std::string& prefix)
{
    auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + ".svg");
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                        << R"(<rect x="0" y="0" width="5.5" height="10" fill="#000"/></svg>)";
    return path;
}

// White, with `image` drawn in the 10-point square at its origin.
class HalfCoveredView : public appkit::View {
public:
    HalfCoveredView(graphics::Rect frame, graphics::Image image)
        : View(frame)
        , m_image(std::move(image))
    {
    }
    void drawRect(const graphics::Rect&) override
    {
        auto* context = graphics::Context::current();
        context->fillRect(bounds(), graphics::Color::white());
        context->drawImage(m_image, { 0, 0, 10, 10 });
    }

private:
    graphics::Image m_image;
};

} // namespace testsupport
