#pragma once
// Helpers shared by the preview tests: scratch folders and a recorder of log lines.

#include "engine/Logging.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace previewtest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder()
    {
        auto made = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-preview-test");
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

// Collects the messages of one log domain while it exists.
class LogRecorder {
public:
    explicit LogRecorder(std::string domain)
        : m_domain(std::move(domain))
    {
        m_previous = engine::setLogSink([this](const engine::LogRecord& record) {
            if (record.domain && m_domain == record.domain && record.message)
                messages.push_back(record.message);
        });
    }
    ~LogRecorder() { engine::setLogSink(m_previous); }

    bool contains(const std::string& part) const
    {
        for (const std::string& message : messages)
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> messages;

private:
    std::string m_domain;
    engine::LogSink m_previous;
};

} // namespace previewtest
