#include "platform/appkit/Pasteboard.h"

namespace appkit {

namespace {
class MemoryPasteboard : public PasteboardBackend {
public:
    void setString(const std::string& utf8) override { m_text = utf8; }
    std::optional<std::string> string() override { return m_text; }
private:
    std::optional<std::string> m_text;
};
} // namespace

Pasteboard::Pasteboard() : m_backend(std::make_unique<MemoryPasteboard>()) {}

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setBackend(std::unique_ptr<PasteboardBackend> backend)
{
    m_backend = backend ? std::move(backend) : std::make_unique<MemoryPasteboard>();
}

} // namespace appkit
