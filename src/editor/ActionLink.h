#pragma once
// The link object of a clicked module or media name in the code: which module (type 0) or which
// file of the project's "images" folder (type 1) the document should open.

#include <cstdint>
#include <string>

namespace editor {

struct ActionLink {
    static constexpr int32_t kModule = 0;
    static constexpr int32_t kMedia = 1;

    std::string name;
    int32_t type = kModule;

    bool operator==(const ActionLink&) const = default;
};

} // namespace editor
