#pragma once
// The general pasteboard (clipboard): plain text, RTF data and lists of files. Hosts plug in the
// system clipboard through `PasteboardBackend`; without one it keeps the contents in memory.
//
// Each write replaces everything the pasteboard held; `setContents` offers several types of one
// copy together (text and its RTF, say). Text read back is always valid UTF-8: bytes another
// program put there that are not UTF-8 read as U+FFFD, one per bad sequence, never dropped.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace appkit {

// The pasteboard types, with the names the platform gives them.
inline constexpr const char* PasteboardTypeString = "public.utf8-plain-text";
inline constexpr const char* PasteboardTypeRTF = "public.rtf";
// A list of file paths; on the system clipboard, "text/uri-list".
inline constexpr const char* FilenamesPboardType = "NSFilenamesPboardType";

// What one copy offers. A type left empty is not offered at all.
struct PasteboardContents {
    std::optional<std::string> string; // UTF-8 text
    std::optional<std::string> rtf;    // an RTF document
    std::optional<std::vector<std::filesystem::path>> filenames;
    bool operator==(const PasteboardContents&) const = default;
};

class PasteboardBackend {
public:
    virtual ~PasteboardBackend() = default;
    // Replaces the clipboard's contents; empty contents leave it empty.
    virtual void writeContents(const PasteboardContents& contents) = 0;
    // What the clipboard offers now of each type; none when it does not offer the type. Text may
    // come as any bytes: the pasteboard makes it UTF-8.
    virtual std::optional<std::string> readString() = 0;
    virtual std::optional<std::string> readRTF() = 0;
    virtual std::optional<std::vector<std::filesystem::path>> readFilenames() = 0;
};

class Pasteboard {
public:
    static Pasteboard& general();
    // Null goes back to the in-memory pasteboard.
    void setBackend(std::unique_ptr<PasteboardBackend> backend);

    void clearContents() { setContents({}); }
    void setContents(PasteboardContents contents);
    void setString(const std::string& utf8);
    void setRTF(const std::string& rtf);
    void setFilenames(std::vector<std::filesystem::path> paths);

    // The text on the pasteboard, as valid UTF-8.
    std::optional<std::string> string();
    // The RTF document on the pasteboard, as its bytes.
    std::optional<std::string> rtf();
    // The files on the pasteboard (the property list of `FilenamesPboardType`); empty when none.
    std::vector<std::filesystem::path> filenames();

private:
    Pasteboard();
    std::unique_ptr<PasteboardBackend> m_backend;
};

} // namespace appkit
