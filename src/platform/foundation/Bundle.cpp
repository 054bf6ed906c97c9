/*
 * Finds the resource directory once, then resolves resource paths and the values of `Info.json`
 * against it. Lookups report absence through an empty optional or string rather than an error.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <system_error>

namespace foundation {

namespace {
std::filesystem::path locateResources()
{
    // A variable that is set but empty counts as unset.
    if (const char* overridden = std::getenv("VORLEN_RESOURCE_DIR"); overridden && *overridden)
        return overridden;
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "Resources";
    std::filesystem::path folder = executable.parent_path();
    // For an executable in `/opt/app/bin` this tries `/opt/app/bin/Resources`, then
    // `/opt/app/Resources`.
    for (const auto& candidate : { folder / "Resources", folder.parent_path() / "Resources" }) {
        if (std::filesystem::is_directory(candidate, error))
            return candidate;
    }
    // This folder was not found above; lookups in it simply come back empty unless it appears
    // later.
    return folder / "Resources";
}
}

const Bundle& Bundle::main()
{
    // Located on the first call only, so later changes to the environment have no effect.
    static const Bundle bundle(locateResources());
    return bundle;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                             std::string_view subdirectory) const
{
    if (name.empty())
        return std::nullopt;
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    std::filesystem::path path = m_resourceDirectory;
    if (!subdirectory.empty())
        path /= std::filesystem::path(subdirectory);
    path /= file;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return path;
}

const Json& Bundle::infoDictionary() const
{
    std::call_once(m_info->once, [this] {
        // Set first, so a file that is missing, malformed or not an object leaves an empty object;
        // `call_once` does not read it again.
        m_info->value = Json::object();
        std::optional<std::string> text = FileManager::readFile(m_resourceDirectory / "Info.json");
        if (!text)
            return;
        if (auto value = parseJson(*text); value && value->is_object())
            m_info->value = std::move(*value);
    });
    return m_info->value;
}

std::string Bundle::infoString(std::string_view key) const
{
    const Json* value = member(infoDictionary(), key);
    // A value of another type, such as a number, is treated like a missing key.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

} // namespace foundation
