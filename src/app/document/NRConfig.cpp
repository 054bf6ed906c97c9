/*
 * Keeps one JSON file in memory: the constructor stores the path and loads, load() turns the text
 * into m_values, and save() turns m_values back into text. The outcome of the last load stays in
 * m_loadError and decides whether save() may write at all. A mutex guards m_values, so callers get
 * and set whole values. The two static converters need no instance.
 */
#include "app/document/NRConfig.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

namespace app {

using foundation::Json;

namespace {
constexpr const char* kConfigLogDomain = "NRConfig";
} // namespace

NRConfig::NRConfig(std::filesystem::path path)
    : m_path(std::move(path))
{
    load();
}

std::optional<Json> NRConfig::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void NRConfig::setValues(std::optional<Json> values)
{
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
}

void NRConfig::load()
{
    std::error_code readError;
    std::optional<std::string> text = foundation::FileManager::readFile(m_path, readError);
    m_loadError.reset();
    if (!text) {
        std::error_code ignored;
        // A missing file is a normal start with an empty object and sets no error. symlink_status
        // does not follow links, so a dangling link counts as a file that is there and blocks
        // saving.
        if (std::filesystem::symlink_status(m_path, ignored).type() != std::filesystem::file_type::not_found)
            m_loadError = readError.message();
        setValues(Json::object());
        return;
    }
    std::string parseError;
    std::optional<Json> values = fromJson(*text, &parseError);
    if (!values)
        m_loadError = "not JSON: " + parseError;
    setValues(std::move(values));
}

bool NRConfig::save() const
{
    // setValues does not clear this error; only another load() can, so new values alone do not
    // unlock saving.
    if (m_loadError) {
        foundation::logMessage(kConfigLogDomain, foundation::LogLevelWarning, "NRConfig.save error: %s could not be read (%s); it is left as it is", m_path.c_str(), m_loadError->c_str());
        return false;
    }
    std::string error;
    std::optional<std::string> text = toJson(values(), &error);
    if (!text) {
        foundation::logMessage(kConfigLogDomain, foundation::LogLevelWarning, "NRConfig.save error: %s %s", m_path.c_str(), error.c_str());
        return false;
    }
    std::error_code writeError;
    if (!foundation::FileManager::writeFile(m_path, *text, foundation::WriteMode::Atomic, writeError)) {
        foundation::logMessage(kConfigLogDomain, foundation::LogLevelWarning, "NRConfig.save error: %s %s", m_path.c_str(), writeError.message().c_str());
        return false;
    }
    return true;
}

std::optional<Json> NRConfig::fromJson(std::string_view text, std::string* error)
{
    std::string reason;
    std::optional<Json> value = foundation::parseJson(text, reason);
    if (!value && error)
        *error = std::move(reason);
    return value;
}

std::optional<std::string> NRConfig::toJson(const std::optional<Json>& value, std::string* error)
{
    // With no values and no load error, save() thus writes the text null.
    if (!value)
        return std::string("null");
    try {
        if (value->is_string())
            return value->dump();
        return value->dump(2);
    } catch (const std::exception& exception) {
        if (error)
            *error = exception.what();
        return std::nullopt;
    }
}

} // namespace app
