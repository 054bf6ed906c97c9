#pragma once
// Helpers shared by the preview tests: scratch folders and a recorder of log lines.

#include "engine/Logging.h"
#include "platform/foundation/FileManager.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace previewtest {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it at the end of the test.
class ScratchFolder : public testsupport::ScratchFolder {
public:
    ScratchFolder()
        : testsupport::ScratchFolder("vorlen-preview-test")
    {
    }
};

using testsupport::writeText;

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
