#pragma once
// Helpers shared by the app tests: scratch folders, small file helpers and the interpreter.

#include "platform/foundation/FileManager.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace apptest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder()
    {
        auto made = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-app-test");
        EXPECT_TRUE(made.has_value());
        m_path = made.value_or(fs::temp_directory_path());
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& relative) const { return m_path / relative; }

private:
    fs::path m_path;
};

inline void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const fs::path& path)
{
    return foundation::FileManager::readFile(path).value_or("<unreadable>");
}

inline std::string python3()
{
    gchar* found = g_find_program_in_path("python3");
    std::string path = found ? found : "";
    g_free(found);
    return path;
}

} // namespace apptest
