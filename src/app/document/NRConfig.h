#pragma once
// Reads and writes one JSON file, the project's "vorlen/config.json", and turns values into JSON
// text wherever the program needs it.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class NRConfig {
public:
    // Stores the path and loads the file at once. There is no way to make one without a path.
    explicit NRConfig(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }

    // The file's value: an empty object when the file could not be read, none when its text is
    // not JSON.
    std::optional<foundation::Json> values() const;
    void setValues(std::optional<foundation::Json> values);

    void load();
    // Why the file was not taken at the last load: it is there but could not be read, or its text
    // is not JSON. None when it was read or is missing.
    const std::optional<std::string>& loadError() const { return m_loadError; }
    // Writes the pretty-printed values atomically; logs and answers false on failure. A file that
    // is there but could not be read or parsed at the last load is never written over: it may
    // hold keys that writing the values would drop.
    bool save() const;

    // The value of the text, or none (with `error` set) when it is not JSON or nests deeper than
    // foundation::kJsonNestingLimit.
    static std::optional<foundation::Json> fromJson(std::string_view text, std::string* error = nullptr);
    // JSON text: none gives "null", a string its JSON string literal, anything else the
    // pretty-printed form. None (with `error` set) when the value cannot be written, such as a
    // string that is not UTF-8.
    static std::optional<std::string> toJson(const std::optional<foundation::Json>& value, std::string* error = nullptr);

private:
    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::optional<foundation::Json> m_values;
    std::optional<std::string> m_loadError;
};

} // namespace app
