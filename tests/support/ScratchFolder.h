#pragma once
// A scratch folder for tests, and the small file helper that goes with it.

#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder under the temporary folder, its name starting with `prefix`, removed with
// everything in it at the end of the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        auto made = foundation::FileManager::makeUniqueTemporaryDirectory(prefix);
        EXPECT_TRUE(made.has_value());
        m_path = made.value_or(std::filesystem::temp_directory_path());
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};

// A folder that a whole test program shares, for what a library reads once per process (the
// configuration or data home): made under the temporary folder with a name starting with `prefix`,
// given to the environment variable `variable` before anything reads it, and removed with
// everything in it when the program ends, whether its tests passed or failed. Where no folder can
// be made the variable names the temporary folder itself, which is then left alone.
class ProgramScratchHome {
public:
    ProgramScratchHome(const std::string& prefix, const char* variable)
    {
        auto made = foundation::FileManager::makeUniqueTemporaryDirectory(prefix);
        m_made = made.has_value();
        m_path = made.value_or(std::filesystem::temp_directory_path());
        ::setenv(variable, m_path.c_str(), 1);
    }
    ~ProgramScratchHome()
    {
        std::error_code ignored;
        if (m_made)
            std::filesystem::remove_all(m_path, ignored);
    }
    ProgramScratchHome(const ProgramScratchHome&) = delete;
    ProgramScratchHome& operator=(const ProgramScratchHome&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_made = false;
};

// Writes `text` as it is to `path`, making the folders it needs.
inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace testsupport
