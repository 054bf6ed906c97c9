#pragma once
// Records what the program logs, for tests that check a message was logged: through the program's
// log (foundation::logMessage and the engine's front end), not written straight to a stream.

#include "platform/foundation/Log.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class LogRecorder {
public:
    // Records the messages of `domain` (of every domain when it is empty) until it ends, then
    // puts back the sink that was there before. Messages may come from any thread.
    explicit LogRecorder(std::string domain = {})
        : m_domain(std::move(domain))
    {
        m_previous = foundation::setLogSink([this](const foundation::LogRecord& record) {
            if (!record.message || (!m_domain.empty() && (!record.domain || m_domain != record.domain)))
                return;
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(record.message);
        });
    }
    ~LogRecorder() { foundation::setLogSink(std::move(m_previous)); }

    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    // How many recorded messages hold `part`.
    size_t count(const std::string& part) const
    {
        std::lock_guard lock(m_mutex);
        size_t found = 0;
        for (const std::string& message : m_messages)
            found += message.find(part) != std::string::npos ? 1 : 0;
        return found;
    }
    bool contains(const std::string& part) const { return count(part) > 0; }

private:
    std::string m_domain;
    foundation::LogSink m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

} // namespace testsupport
