#pragma once
// A temporary folder, and a stand-in `xdg-open` put first on PATH that writes each address it is
// given to a log, so that tests see what the desktop was asked to open.

#include "platform/dispatch/Queue.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace welcome::testing {

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("welcome-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class XdgOpenStub {
public:
    XdgOpenStub()
    {
        std::filesystem::path script = m_folder.path() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_folder.path().string() + ":" + m_oldPath).c_str(), 1);
    }
    ~XdgOpenStub() { ::setenv("PATH", m_oldPath.c_str(), 1); }

    std::filesystem::path log() const { return m_folder.path() / "opened.log"; }
    std::string opened() const
    {
        std::ifstream file(log());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Waits until the log holds `lines` lines.
    bool waitForLines(size_t lines) const
    {
        return dispatch::runMainLoopUntil([&] {
            std::string text = opened();
            return size_t(std::count(text.begin(), text.end(), '\n')) >= lines;
        }, std::chrono::seconds(10));
    }

private:
    TemporaryFolder m_folder;
    std::string m_oldPath;
};

} // namespace welcome::testing
