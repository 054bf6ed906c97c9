/*
 * Decides once, through an environment variable, whether web processes paint pages on the CPU.
 * choosePagePainting gathers the machine's facts and paintsPagesOnCpu weighs them without reading
 * the environment itself.
 */
#include "platform/webkit/PagePainting.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace webkit {

namespace {

constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// An environment switch is on when set to anything but "0" (WebKit's and Mesa's reading).
bool switchedOn(const char* value) { return value && std::strcmp(value, "0") != 0; }

} // namespace

bool hasGpuRenderNode(const std::filesystem::path& driFolder)
{
    std::error_code error;
    // With the error code, a missing or unreadable folder gives an empty iteration instead of an
    // exception, and so counts as having no render node.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(driFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).starts_with("renderD"))
            return true;
    }
    return false;
}

bool paintsPagesOnCpu(const char* userChoice, const char* softwareGl, bool hasRenderNode)
{
    // A set choice wins outright: "0" means GPU painting even without a render node.
    if (userChoice)
        return switchedOn(userChoice);
    return switchedOn(softwareGl) || !hasRenderNode;
}

void choosePagePainting()
{
    const char* userChoice = std::getenv(kCpuPaintingVariable);
    if (userChoice)
        return;
    if (paintsPagesOnCpu(nullptr, std::getenv("LIBGL_ALWAYS_SOFTWARE"), hasGpuRenderNode()))
        setenv(kCpuPaintingVariable, "1", 0);
}

bool pagesPaintOnCpu() { return switchedOn(std::getenv(kCpuPaintingVariable)); }

} // namespace webkit
