/*
 * Passes copies and reads to a replaceable backend, which is an in-memory one until a host sets
 * another. The single-type setters each build fresh contents and go through setContents, where
 * text is made valid UTF-8 before it is written; string() does the same to text coming back, while
 * RTF and file lists pass unchanged.
 */
#include "platform/appkit/Pasteboard.h"

#include "platform/foundation/UString.h"
#include "platform/foundation/UnicodeText.h"

namespace appkit {

namespace {

class MemoryPasteboard : public PasteboardBackend {
public:
    void writeContents(const PasteboardContents& contents) override { m_contents = contents; }
    std::optional<std::string> readString() override { return m_contents.string; }
    std::optional<std::string> readRTF() override { return m_contents.rtf; }
    std::optional<std::vector<std::filesystem::path>> readFilenames() override { return m_contents.filenames; }

private:
    PasteboardContents m_contents;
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
    // The backend is never null, so the other methods call it unchecked. What the former backend
    // held is not copied to the new one.
    m_backend = backend ? std::move(backend) : std::make_unique<MemoryPasteboard>();
}

void Pasteboard::setContents(PasteboardContents contents)
{
    // Other programs read the text as UTF-8; never offer them anything else.
    if (contents.string)
        contents.string = foundation::validUtf8(*contents.string);
    m_backend->writeContents(contents);
}

void Pasteboard::setString(const std::string& utf8)
{
    // The other types stay unset, so calling setString and then setRTF leaves no text; offering
    // both takes one setContents call.
    PasteboardContents contents;
    contents.string = utf8;
    setContents(std::move(contents));
}

void Pasteboard::setRTF(const std::string& rtf)
{
    PasteboardContents contents;
    contents.rtf = rtf;
    setContents(std::move(contents));
}

void Pasteboard::setFilenames(std::vector<std::filesystem::path> paths)
{
    PasteboardContents contents;
    contents.filenames = std::move(paths);
    setContents(std::move(contents));
}

std::optional<std::string> Pasteboard::string()
{
    std::optional<std::string> text = m_backend->readString();
    if (text)
        text = foundation::validUtf8(*text);
    return text;
}

std::optional<std::string> Pasteboard::rtf() { return m_backend->readRTF(); }

// A clipboard without files and one with an empty list both read as an empty vector.
std::vector<std::filesystem::path> Pasteboard::filenames() { return m_backend->readFilenames().value_or(std::vector<std::filesystem::path> {}); }

} // namespace appkit
