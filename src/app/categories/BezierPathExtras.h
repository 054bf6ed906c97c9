#pragma once
// A path as a closed drawing path: the same elements, with the last subpath closed.

#include "platform/graphics/Path.h"

#include <optional>

namespace app {

// The path's elements one to one, plus a close when the last element is not one; none for an
// empty path.
inline std::optional<graphics::Path> quartzPath(const graphics::Path& path)
{
    if (path.isEmpty())
        return std::nullopt;
    graphics::Path copy = path;
    if (copy.elements().back().type != graphics::Path::ElementType::Close)
        copy.close();
    return copy;
}

} // namespace app
