// The general pasteboard on the real X clipboard, against another program: xclip sets and reads the
// clipboard as any desktop program would, and unrtf reads our RTF on its own terms.

#include "platform/appkit/Pasteboard.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/RtfWriter.h"
#include "platform/host/gtk/GtkHost.h"

#include <gio/gio.h>
#include "support/GtkDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using appkit::Pasteboard;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// U+FFFD encoded in UTF-8, the character expected in place of malformed bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

// A program this test starts; still running at the end, it is ended.
class ChildProgram {
public:
    // A failed start records a test failure and leaves m_process null, which started(), output()
    // and the destructor each check for.
    ChildProgram(const std::vector<std::string>& argv, GSubprocessFlags flags)
    {
        // These pointers borrow the strings in argv, which outlive the call. The null added at the
        // end is how g_subprocess_newv finds the end of the list.
        std::vector<const char*> args;
        for (const std::string& arg : argv)
            args.push_back(arg.c_str());
        args.push_back(nullptr);
        GError* error = nullptr;
        m_process = g_subprocess_newv(args.data(), flags, &error);
        if (error) {
            ADD_FAILURE() << argv[0] << ": " << error->message;
            g_error_free(error);
        }
    }
    // Ends a program that output() has not already seen through, such as an xclip still serving
    // the clipboard. The wait after the forced exit means the process is gone before the reference
    // is dropped.
    ~ChildProgram()
    {
        if (!m_process)
            return;
        if (!m_collected) {
            g_subprocess_force_exit(m_process);
            g_subprocess_wait(m_process, nullptr, nullptr);
        }
        g_object_unref(m_process);
    }

    bool started() const { return m_process != nullptr; }

    // Runs the main loop (so that this process answers the clipboard requests the program makes)
    // until the program ends; answers its standard output and whether it exited with 0.
    std::optional<std::string> output(dispatch::Seconds timeout)
    {
        // A program that never started, one that ran out of time and one that exited with a
        // failure all give nullopt, so the caller cannot tell them apart. Empty output from a
        // successful program is an empty string instead.
        if (!m_process)
            return std::nullopt;
        // Lives on this stack frame and is written by the callback through a raw pointer, so
        // neither way out below is taken before the wait for done.
        struct Result {
            bool done = false;
            bool ok = false;
            std::string bytes;
        } result;
        g_subprocess_communicate_async(m_process, nullptr, nullptr, [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            auto* answer = static_cast<Result*>(data);
            GBytes* out = nullptr;
            // Finishing without an error only means that the output was collected; the exit status
            // is asked for separately on the next line.
            if (g_subprocess_communicate_finish(G_SUBPROCESS(source), asyncResult, &out, nullptr, nullptr)) {
                answer->ok = g_subprocess_get_successful(G_SUBPROCESS(source));
                if (out) {
                    gsize size = 0;
                    const char* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
                    // GBytes may hand back a null pointer when it holds no data, hence the empty
                    // literal with size 0.
                    answer->bytes.assign(bytes ? bytes : "", size);
                }
            }
            if (out)
                g_bytes_unref(out);
            // Set on failure too, otherwise an error would look like a program that is still
            // running.
            answer->done = true;
        }, &result);
        // On a timeout the forced exit makes the pending operation complete, and the second loop
        // lets its callback run.
        if (!dispatch::runMainLoopUntil([&] { return result.done; }, timeout)) {
            g_subprocess_force_exit(m_process);
            dispatch::runMainLoopUntil([&] { return result.done; }, 60s); // the callback must not outlive `result`
            m_collected = true;
            return std::nullopt;
        }
        m_collected = true;
        return result.ok ? std::optional(result.bytes) : std::nullopt;
    }

private:
    // An owned reference, released in the destructor; null when the start failed.
    GSubprocess* m_process = nullptr;
    // Set once output() has dealt with the program's end, so that the destructor only releases the
    // reference.
    bool m_collected = false;
};

// What another program reads from the clipboard under `target`.
std::optional<std::string> readWithXclip(const std::string& target)
{
    // The output must be piped for output() to collect it. A target that is not on offer makes
    // xclip exit with an error, which arrives here as nullopt.
    ChildProgram xclip({ "xclip", "-selection", "clipboard", "-o", "-t", target },
                       GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    return xclip.output(60s);
}

// Gives each test a temporary folder and a list of xclip processes that offer data. Reads by xclip
// and reads through Pasteboard both depend on the main loop running in this process.
class ClipboardWithAnotherProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHost();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xclip >/dev/null") != 0)
            GTEST_SKIP() << "xclip is not installed";
        auto folder = foundation::FileManager::makeUniqueTemporaryDirectory("ClipboardTests");
        ASSERT_TRUE(folder);
        m_folder = *folder;
    }

    void TearDown() override
    {
        // The programs end before the folder that holds their input files is removed. The folder
        // is still empty here if SetUp skipped the test, because TearDown runs even then.
        m_servers.clear();
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    // Another program takes the clipboard and offers `bytes` under `target` until it loses it or
    // the test ends.
    void serveWithXclip(const std::string& target, const std::string& bytes)
    {
        // Numbered by the servers started so far, so a test that serves repeatedly writes offer-0,
        // offer-1 and so on without overwriting a file in use.
        const fs::path file = m_folder / ("offer-" + std::to_string(m_servers.size()));
        std::error_code error;
        ASSERT_TRUE(foundation::FileManager::writeFile(file, bytes, foundation::WriteMode::InPlace, error));
        // With -quiet xclip stays in the foreground; otherwise it would fork and the process held
        // here would not be the one serving the clipboard. The unique_ptr lets the vector grow
        // without copying an object whose destructor kills its program.
        m_servers.push_back(std::make_unique<ChildProgram>(
            std::vector<std::string> { "xclip", "-selection", "clipboard", "-t", target, "-i", file.string(), "-quiet" },
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        ASSERT_TRUE(m_servers.back()->started());
    }

    // Waits until the pasteboard reads what another program offered; the program takes the
    // clipboard a moment after it starts.
    template<typename Read, typename Value>
    static bool readsEventually(Read read, const Value& expected)
    {
        // Calls read afresh for each check, so it must be repeatable; gives false if the value
        // never matches in time.
        return dispatch::runMainLoopUntil([&] { return read() == expected; }, 60s);
    }

    // Static because SetUpTestSuite fills it in before the first fixture object exists.
    static inline bool hostReady = false;
    fs::path m_folder;
    std::vector<std::unique_ptr<ChildProgram>> m_servers;
};

} // namespace

TEST_F(ClipboardWithAnotherProgram, FilesCopiedElsewhereReadAsPathsAndNoText)
{
    // The comment line yields no path, and %20 is decoded to a space, so three lines give two
    // paths.
    serveWithXclip("text/uri-list", "# from a file manager\r\nfile:///home/ada/My%20Pictures/A.PNG\r\nfile:///home/ada/b.txt\r\n");
    const std::vector<fs::path> expected { "/home/ada/My Pictures/A.PNG", "/home/ada/b.txt" };
    Pasteboard& pasteboard = Pasteboard::general();
    EXPECT_TRUE(readsEventually([&] { return pasteboard.filenames(); }, expected)) << "read " << pasteboard.filenames().size() << " paths";
    // Checked only after the paths have arrived; before that, a missing text could just mean that
    // xclip had not taken the clipboard yet.
    EXPECT_FALSE(pasteboard.string());
    EXPECT_FALSE(pasteboard.rtf());
}

TEST_F(ClipboardWithAnotherProgram, TextCopiedElsewhereReadsAsUtf8WithReplacementsForBadBytes)
{
    // Broken UTF-8 gives one replacement per bad sequence: the lone FF and the unfinished C3 give
    // one each, and the cut-off pair E2 82 gives one, not two. CR LF becomes LF for the MIME
    // target but is kept for UTF8_STRING. STRING is Latin-1, so E9 becomes C3 A9.
    const struct {
        const char* target;
        std::string offered;
        std::string expected;
    } cases[] = {
        { "UTF8_STRING", "x = 'a#b' # c\n", "x = 'a#b' # c\n" },
        { "UTF8_STRING", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80" },
        { "UTF8_STRING", "bad \xFF bytes \xC3", "bad " + kReplacement + " bytes " + kReplacement },
        { "text/plain", "plain \xE2\x82", "plain " + kReplacement },
        { "text/plain;charset=utf-8", "MIME\r\nlines\r\n", "MIME\nlines\n" },
        { "UTF8_STRING", "kept\r\n", "kept\r\n" },
        { "STRING", "Latin-1 caf\xE9", "Latin-1 caf\xC3\xA9" },
    };
    // The expected texts all differ, so what the previous case left on the clipboard cannot
    // satisfy the wait for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        serveWithXclip(c.target, c.offered);
        EXPECT_TRUE(readsEventually([] { return Pasteboard::general().string(); }, std::optional(c.expected)))
            << "read " << Pasteboard::general().string().value_or("<none>");
        EXPECT_TRUE(Pasteboard::general().filenames().empty());
    }
}

TEST_F(ClipboardWithAnotherProgram, WhatWeCopyReadsBackElsewhere)
{
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.setString("h\xC3\xA9llo\nw\xC3\xB6rld \xF0\x9F\x98\x80");
    EXPECT_EQ(readWithXclip("UTF8_STRING"), "h\xC3\xA9llo\nw\xC3\xB6rld \xF0\x9F\x98\x80");
    // MIME text travels with CR LF line ends.
    EXPECT_EQ(readWithXclip("text/plain;charset=utf-8"), "h\xC3\xA9llo\r\nw\xC3\xB6rld \xF0\x9F\x98\x80");
    // Text alone offers no file list, so xclip fails and the read is nullopt.
    EXPECT_FALSE(readWithXclip("text/uri-list"));

    // Replaces the text set above, which is why UTF8_STRING is refused afterwards. Paths go out as
    // percent-encoded URIs, each ended by CR LF.
    pasteboard.setFilenames({ "/home/ada/My Pictures/A.PNG", "/home/ada/b.txt" });
    EXPECT_EQ(readWithXclip("text/uri-list"), "file:///home/ada/My%20Pictures/A.PNG\r\nfile:///home/ada/b.txt\r\n");
    EXPECT_FALSE(readWithXclip("UTF8_STRING"));

    // Our own reads of what we offer, through the same clipboard.
    EXPECT_EQ(pasteboard.filenames(), (std::vector<fs::path> { "/home/ada/My Pictures/A.PNG", "/home/ada/b.txt" }));

    pasteboard.clearContents();
    EXPECT_FALSE(readWithXclip("text/uri-list"));
    EXPECT_TRUE(pasteboard.filenames().empty());
    EXPECT_FALSE(pasteboard.string());

    // Once another program takes the clipboard, ours is gone.
    serveWithXclip("UTF8_STRING", "theirs");
    // This wait has to come before the check on filenames, since xclip takes the clipboard some
    // time after it starts.
    EXPECT_TRUE(readsEventually([&] { return pasteboard.string(); }, std::optional<std::string>("theirs")));
    EXPECT_TRUE(pasteboard.filenames().empty());

    // A clear empties another program's offer too.
    pasteboard.clearContents();
    EXPECT_FALSE(readWithXclip("UTF8_STRING"));
    EXPECT_FALSE(pasteboard.string());
}

TEST_F(ClipboardWithAnotherProgram, LargeTextCrossesWholeBothWays)
{
    // Far above what one X request carries: the transfer goes in increments.
    std::string large;
    // The running number makes each line different, so a lost, repeated or swapped piece changes
    // the text. The two-byte character means that a piece may end in the middle of a character.
    for (int line = 0; large.size() < 5'000'000; ++line)
        large += "layer" + std::to_string(line) + " = new Layer width: 100 # \xC3\xA9\n";

    Pasteboard::general().setString(large);
    std::optional<std::string> readElsewhere = readWithXclip("UTF8_STRING");
    ASSERT_TRUE(readElsewhere);
    EXPECT_EQ(readElsewhere->size(), large.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts of five million
    // bytes; the sizes above give the first hint.
    EXPECT_TRUE(*readElsewhere == large);

    // The ending tells xclip's offer from our own text, which the pasteboard still reads until
    // xclip takes over.
    large += "theirs";
    serveWithXclip("UTF8_STRING", large);
    // Declared outside the loop so that the last read is left for the full comparison, which
    // covers more than the ending.
    std::optional<std::string> read;
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] {
        read = Pasteboard::general().string();
        return read && read->ends_with("theirs");
    }, 60s));
    EXPECT_TRUE(read == large) << (read ? read->size() : 0) << " of " << large.size() << " bytes";
}

TEST_F(ClipboardWithAnotherProgram, OurRtfReadsBackWithAnIndependentReaderAndItsColours)
{
    if (std::system("command -v unrtf >/dev/null") != 0)
        GTEST_SKIP() << "unrtf is not installed";
    const std::string code = "s = \"text\"\nif @x then {a: 1}\n";
    graphics::AttributedString text = graphics::AttributedString::fromUtf8(code);
    graphics::TextAttributes green, yellow;
    green.foregroundColor = graphics::Color::fromBytes(0x9E, 0xE5, 0x56);
    yellow.foregroundColor = graphics::Color::fromBytes(0xFF, 0xC2, 0x2C);
    // Offset and length: in s = "text" the opening quote is at 4 and the string with both quotes
    // is 6 long. The newline is at 10, so the word if starts at 11.
    text.setAttributes(green, { foundation::Utf16Offset(4), foundation::Utf16Offset(6) });
    text.setAttributes(yellow, { foundation::Utf16Offset(11), foundation::Utf16Offset(2) });
    const std::string rtf = graphics::RTFFromRange(text);

    // Both forms are set in one call and so are on offer together, as the reads under the RTF and
    // text targets check.
    appkit::PasteboardContents contents;
    contents.rtf = rtf;
    contents.string = code;
    Pasteboard::general().setContents(contents);

    for (const char* target : { "text/rtf", "application/rtf" })
        EXPECT_EQ(readWithXclip(target), rtf) << target;
    EXPECT_EQ(readWithXclip("UTF8_STRING"), code);
    std::optional<std::string> readBack = readWithXclip("text/rtf");
    ASSERT_TRUE(readBack);

    // unrtf reads a file, and it gets the bytes that came back through the clipboard rather than
    // the string built above.
    const fs::path file = m_folder / "copied.rtf";
    std::error_code error;
    ASSERT_TRUE(foundation::FileManager::writeFile(file, *readBack, foundation::WriteMode::InPlace, error));
    ChildProgram plain({ "unrtf", "--text", file.string() },
                       GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    std::optional<std::string> plainText = plain.output(60s);
    ASSERT_TRUE(plainText);
    // Looks for the code within the output, so anything unrtf writes around it does not matter.
    EXPECT_NE(plainText->find("s = \"text\"\nif @x then {a: 1}"), std::string::npos) << *plainText;

    ChildProgram html({ "unrtf", "--html", file.string() },
                      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    std::optional<std::string> page = html.output(60s);
    ASSERT_TRUE(page);
    // The colour 9E E5 56 must cover the string with its quotes and nothing more, as the tags
    // close right around it. HTML escapes the quotes as entities.
    EXPECT_NE(page->find("<font color=\"#9ee556\">&quot;text&quot;</font>"), std::string::npos) << *page;
    EXPECT_NE(page->find("<font color=\"#ffc22c\">if</font>"), std::string::npos) << *page;
}
