// The pasteboard's contract, whatever the clipboard behind it: round trips, text that is always
// UTF-8, and the URI lists desktop programs exchange files in.

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/UriList.h"

#include <gtest/gtest.h>

using appkit::Pasteboard;
using appkit::PasteboardContents;
namespace fs = std::filesystem;

namespace {

// Passing std::nullopt leaves that kind absent, which is not the same as an empty string or an
// empty list. The table below relies on the difference when it compares whole optionals.
PasteboardContents contentsOf(std::optional<std::string> string, std::optional<std::string> rtf,
                              std::optional<std::vector<fs::path>> filenames)
{
    PasteboardContents contents;
    contents.string = std::move(string);
    contents.rtf = std::move(rtf);
    contents.filenames = std::move(filenames);
    return contents;
}

// A clipboard that answers with exactly the bytes it was given, as another program might.
struct RawClipboard : appkit::PasteboardBackend {
    // The tests read and write this directly, so bytes can enter or be inspected without passing
    // through Pasteboard.
    PasteboardContents held;
    void writeContents(const PasteboardContents& contents) override { held = contents; }
    std::optional<std::string> readString() override { return held.string; }
    std::optional<std::string> readRTF() override { return held.rtf; }
    std::optional<std::vector<fs::path>> readFilenames() override { return held.filenames; }
};

// Pasteboard::general() is shared by the whole process, so the backend is reset on both sides of
// each test. Otherwise a RawClipboard installed by one test would still answer in the next.
class GeneralPasteboard : public ::testing::Test {
protected:
    void SetUp() override { Pasteboard::general().setBackend(nullptr); }
    void TearDown() override { Pasteboard::general().setBackend(nullptr); }
};

} // namespace

TEST_F(GeneralPasteboard, EachWriteReplacesEverythingAndReadsBackAsWritten)
{
    const std::vector<fs::path> files { "/tmp/A.PNG", "/tmp/b.txt" };
    // Each kind alone, then combinations, then nothing. The empty case comes last, right after the
    // one that fills all three kinds, so anything left behind would show.
    const PasteboardContents cases[] = {
        contentsOf("plain", std::nullopt, std::nullopt),
        contentsOf(std::nullopt, "{\\rtf1 x}", std::nullopt),
        contentsOf(std::nullopt, std::nullopt, files),
        contentsOf("x = 1", "{\\rtf1 x = 1}", std::nullopt),
        contentsOf("both", "{\\rtf1 both}", files),
        PasteboardContents {},
    };
    Pasteboard& pasteboard = Pasteboard::general();
    // Fills all three kinds first, so that even the first case, which holds only text, has RTF and
    // filenames to displace.
    pasteboard.setContents(contentsOf("before", "{\\rtf1 before}", std::vector<fs::path> { "/before" }));
    for (const PasteboardContents& contents : cases) {
        SCOPED_TRACE(contents.string.value_or("<no text>"));
        pasteboard.setContents(contents);
        EXPECT_EQ(pasteboard.string(), contents.string);
        EXPECT_EQ(pasteboard.rtf(), contents.rtf);
        // filenames() yields a plain list, so an absent list is expected as an empty one, while
        // string() and rtf() report absence themselves.
        EXPECT_EQ(pasteboard.filenames(), contents.filenames.value_or(std::vector<fs::path> {}));
    }

    // The single-kind setters replace everything too: setString drops the files, setRTF drops the
    // string, and clearContents drops the RTF.
    pasteboard.setFilenames(files);
    pasteboard.setString("text");
    EXPECT_TRUE(pasteboard.filenames().empty());
    pasteboard.setRTF("{\\rtf1 r}");
    EXPECT_FALSE(pasteboard.string());
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.rtf());
}

TEST_F(GeneralPasteboard, TextThatIsNotUtf8ReadsWithReplacementCharactersNeverDropped)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // The count of replacements matters. E2 82 is the valid start of a longer sequence and becomes
    // one U+FFFD, while in C0 AF and ED A0 80 no byte continues a valid start, so each gets its
    // own. "a\xFF" and "b" are separate literals because a hex escape would swallow the b as
    // another digit.
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        { "a\xFF" "b", "a" + fffd + "b" },
        { "cut \xE2\x82", "cut " + fffd },                        // a sequence cut short
        { "\xC0\xAF", fffd + fffd },                              // an overlong "/"
        { "\xED\xA0\x80", fffd + fffd + fffd },                   // an encoded surrogate
        { std::string("nul\0inside", 10), std::string("nul\0inside", 10) },
        { "ok \xE2\x82\xAC \xF0\x9F\x98\x80", "ok \xE2\x82\xAC \xF0\x9F\x98\x80" },
    };
    auto raw = std::make_unique<RawClipboard>();
    // Taken before the move: ownership goes to the pasteboard, but the object stays at the same
    // address, so the test can still reach it.
    RawClipboard& clipboard = *raw;
    Pasteboard::general().setBackend(std::move(raw));
    for (const auto& c : cases) {
        // Stored behind the pasteboard's back, so the repair seen on the next line can only happen
        // while reading.
        clipboard.held.string = c.bytes;
        EXPECT_EQ(Pasteboard::general().string(), c.expected);
        // Nothing but UTF-8 goes out either.
        Pasteboard::general().setString(c.bytes);
        // Looks into the backend instead of calling string(), which repairs on reading and would
        // hide raw bytes that had been written.
        EXPECT_EQ(clipboard.held.string, c.expected);
    }
}

TEST(UriList, NamesTheLocalFilesOfAListInOrder)
{
    // Escapes decode to bytes, so %FF stays the single byte FF in the path and is not replaced as
    // pasteboard text would be. Entries that name no local file are left out without an error,
    // which gives an empty list here.
    const struct {
        const char* what;
        std::string list;
        std::vector<fs::path> files;
    } cases[] = {
        { "CR LF lines", "file:///tmp/A.PNG\r\nfile:///home/u/b.txt\r\n", { "/tmp/A.PNG", "/home/u/b.txt" } },
        { "LF lines, no final break", "file:///a\nfile:///b", { "/a", "/b" } },
        { "comments and blank lines", "# copied\r\n\r\nfile:///a\r\n  \r\n", { "/a" } },
        { "percent escapes", "file:///tmp/with%20space/%C3%A9%23.png", { "/tmp/with space/\xC3\xA9#.png" } },
        { "bytes that are not UTF-8", "file:///tmp/%FF.txt", { "/tmp/\xFF.txt" } },
        { "localhost", "file://localhost/etc/hosts", { "/etc/hosts" } },
        { "another host", "file://elsewhere.example/etc/hosts", {} },
        { "not a file", "https://example.com/a.png\r\nmailto:x@example.com", {} },
        { "an escaped slash or NUL", "file:///a%2Fb\r\nfile:///a%00b", {} },
        { "relative", "file:a.png", {} },
        { "empty", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(appkit::filesFromUriList(c.list), c.files) << c.what;
}

TEST(UriList, FilesSurviveARoundTrip)
{
    // The second path holds the characters that have a meaning of their own in a URI: a bare %
    // would start an escape, ? a query and # a fragment. The last path is not UTF-8 and must still
    // come back byte for byte.
    const std::vector<fs::path> files { "/tmp/plain.png", "/tmp/a b/c%d#e?f.txt", "/tmp/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80.coffee",
                                        "/tmp/\xFF\xFE.bin" };
    const std::string list = appkit::uriListFromFiles(files);
    // Checked on the list itself, because a writer and a reader that both ignored escaping could
    // still agree with each other.
    EXPECT_EQ(list.find_first_of(" #?"), std::string::npos) << list;
    EXPECT_EQ(appkit::filesFromUriList(list), files);
    EXPECT_EQ(appkit::uriListFromFiles({ "/x" }), "file:///x\r\n");
    // A relative path is made absolute against the current directory when written, since the
    // reader drops relative entries.
    EXPECT_EQ(appkit::uriListFromFiles({ "rel.txt" }), "file://" + (fs::current_path() / "rel.txt").string() + "\r\n");
}
