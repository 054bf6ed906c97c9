#pragma once
// The application's resource folder: "Resources" beside the executable (or one folder up, as in
// the build tree), or the folder named by $VORLEN_RESOURCE_DIR.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    // The information dictionary "Info.json" of the resources (versions, identifier, service
    // addresses); an empty object when it is missing or is not a JSON object. Read once.
    const Json& infoDictionary() const;
    // The string at `key` of the information dictionary, or empty.
    std::string infoString(std::string_view key) const;

private:
    std::filesystem::path m_resourceDirectory;
    // Read on first use; copies of a bundle share it.
    struct InfoCache {
        std::once_flag once;
        Json value;
    };
    std::shared_ptr<InfoCache> m_info = std::make_shared<InfoCache>();
};

} // namespace foundation
