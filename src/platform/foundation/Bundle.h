#pragma once
// The application's resource folder: "Resources" beside the executable (or one folder up, as in
// the build tree), or the folder named by $VORLEN_RESOURCE_DIR.

#include <filesystem>
#include <optional>
#include <string_view>

namespace foundation {

class Bundle {
public:
    static const Bundle& main();
    explicit Bundle(std::filesystem::path resourceDirectory) : m_resourceDirectory(std::move(resourceDirectory)) {}

    const std::filesystem::path& resourcePath() const { return m_resourceDirectory; }

    // The file "name.type" (or "name" when `type` is empty) in `subdirectory` of the resources,
    // when it exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
                                                         std::string_view subdirectory = {}) const;

private:
    std::filesystem::path m_resourceDirectory;
};

} // namespace foundation
