#pragma once
// The general pasteboard (clipboard) for text. Hosts plug in the system clipboard; without one it
// keeps the text in memory.

#include <memory>
#include <optional>
#include <string>

namespace appkit {

class PasteboardBackend {
public:
    virtual ~PasteboardBackend() = default;
    virtual void setString(const std::string& utf8) = 0;
    virtual std::optional<std::string> string() = 0;
};

class Pasteboard {
public:
    static Pasteboard& general();
    void setBackend(std::unique_ptr<PasteboardBackend> backend);

    void setString(const std::string& utf8) { m_backend->setString(utf8); }
    std::optional<std::string> string() { return m_backend->string(); }

private:
    Pasteboard();
    std::unique_ptr<PasteboardBackend> m_backend;
};

} // namespace appkit
