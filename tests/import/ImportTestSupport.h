#pragma once
// Shared pieces of the import tests: scratch folders with the user defaults redirected, a probe
// whose answer a test sets, programs run to make and measure images, the desktop's recent-files
// list, and waits for the rows' answers and the result notification.

#include "app/AppTestSupport.h"
#include "app/LoopbackServer.h" // redirects the user defaults before any test runs
#include "support/Waiting.h"

#include "app/document/NRDocumentImport.h"
#include "import/DesignAppProbe.h"
#include "import/NRImportViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace importtest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using foundation::Json;
using apptest::ScratchFolder;
using apptest::writeText;

// A probe whose answer the test sets; it counts the questions and can hold them until released.
class FakeProbe : public import::DesignAppProbe {
public:
    explicit FakeProbe(import::DesignAppState state = {}) : m_state(std::move(state)) {}

    import::DesignAppState probe(const std::string& identifier) override
    {
        std::unique_lock lock(m_mutex);
        ++m_questions;
        m_asked.push_back(identifier);
        m_changed.wait(lock, [&] { return !m_held; });
        return m_state;
    }
    void set(import::DesignAppState state)
    {
        std::lock_guard lock(m_mutex);
        m_state = std::move(state);
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    int questions()
    {
        std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    import::DesignAppState m_state;
    std::vector<std::string> m_asked;
    int m_questions = 0;
    bool m_held = false;
};

inline import::DesignAppState readyState(const std::string& name, const std::string& path, const std::string& interpreter = "/usr/bin/python3")
{
    import::DesignAppState state;
    state.running = true;
    state.interpreter = interpreter;
    state.frontDocument = import::DesignDocumentInfo { name, path };
    return state;
}

// Runs a program to its end; answers its standard output, or none when it failed.
inline std::optional<std::string> runProgram(const std::vector<std::string>& arguments)
{
    std::vector<gchar*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, nullptr))
        return std::nullopt;
    std::string text = out ? out : "";
    const bool ok = g_spawn_check_wait_status(status, nullptr);
    if (!ok)
        ADD_FAILURE() << arguments.front() << ": " << (err ? err : "");
    g_free(out);
    g_free(err);
    return ok ? std::optional<std::string>(text) : std::nullopt;
}

struct PsdLayer {
    std::string name;
    int x, y, width, height;
    std::string colour;
};

// A layered Photoshop document made by Debian's ImageMagick 6 (called by its own name: another
// "convert" may come first on PATH). "-endian MSB" makes it write the blend-mode keys the way
// readers expect them.
inline void makePsd(const fs::path& file, int width, int height, const std::vector<PsdLayer>& layers)
{
    fs::create_directories(file.parent_path());
    std::vector<std::string> arguments { "convert-im6.q16", "-endian", "MSB", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:#336699" };
    for (const PsdLayer& layer : layers)
        for (const std::string& argument : { std::string("("), std::string("-size"), std::to_string(layer.width) + "x" + std::to_string(layer.height), "xc:" + layer.colour,
                 std::string("-repage"), "+" + std::to_string(layer.x) + "+" + std::to_string(layer.y), std::string("-set"), std::string("label"), layer.name, std::string(")") })
            arguments.push_back(argument);
    for (const char* argument : { "-depth", "8", file.c_str() })
        arguments.push_back(argument);
    ASSERT_TRUE(runProgram(arguments).has_value());
}

#ifdef VORLEN_PSD_WRITER
// The layered test document of psdwriter.py: a type layer, groups nested twice, a masked layer, a
// layer clipped to the one below it, a half-transparent, a hidden and an off-canvas layer over a
// background, overlapping so that their stacking shows.
inline void makeRealisticPsd(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(runProgram({ "/usr/bin/python3", VORLEN_PSD_WRITER, file.string() }).has_value());
}

// One of psdwriter.py's other documents ("layout", "blends", "unusual").
inline void makeWriterPsd(const fs::path& file, const std::string& document)
{
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(runProgram({ "/usr/bin/python3", VORLEN_PSD_WRITER, "--document", document, file.string() }).has_value());
}
#endif

// The width and height `identify` reads from an image.
inline std::pair<int, int> identifySize(const fs::path& image)
{
    const std::optional<std::string> text = runProgram({ "identify", "-format", "%w %h", image.string() });
    std::istringstream in(text.value_or(""));
    int width = -1, height = -1;
    in >> width >> height;
    return { width, height };
}

// A recently-used list as GTK's recent manager writes it: the files with their modification times.
inline void writeRecentFiles(const fs::path& xbel, const std::vector<std::pair<fs::path, std::string>>& files)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                       "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const auto& [file, modified] : files) {
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        text += std::string("  <bookmark href=\"") + uri + "\" added=\"" + modified + "\" modified=\"" + modified + "\" visited=\"" + modified + "\">\n"
                "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"image/vnd.adobe.photoshop\"/>"
                "<bookmark:applications><bookmark:application name=\"gimp\" exec=\"&apos;gimp %u&apos;\" modified=\"" + modified + "\" count=\"1\"/></bookmark:applications>"
                "</metadata></info>\n  </bookmark>\n";
        g_free(uri);
    }
    writeText(xbel, text + "</xbel>\n");
}

// Result notifications of export runs, as the document receives them.
struct ResultRecorder {
    std::vector<foundation::Notification> results;
    foundation::ScopedObserver observer;
    ResultRecorder()
    {
        auto& center = foundation::NotificationCenter::defaultCenter();
        observer = foundation::ScopedObserver(center, center.addObserver(app::NRImportViewControllerSuccess, nullptr, [this](const foundation::Notification& n) { results.push_back(n); }));
    }
    bool waitFor(size_t count, dispatch::Seconds bound = 60s)
    {
        return dispatch::runMainLoopUntil([&] { return results.size() >= count; }, bound);
    }
};

inline bool waitForAnswer(import::NRImportViewController& row, dispatch::Seconds bound = 60s)
{
    return dispatch::runMainLoopUntil([&] { return !row.isProbing(); }, bound);
}

inline Json readJson(const fs::path& file)
{
    std::ifstream in(file);
    return Json::parse(in, nullptr, false);
}

// Every file and folder below `folder`, relative to it.
inline std::set<std::string> listTree(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

inline void clearImportDefaults()
{
    foundation::UserDefaults::standard().setObject(import::kImporterScaleDocumentPaths, nullptr);
    foundation::UserDefaults::standard().setObject(import::kGeneratorLastImport, nullptr);
}

} // namespace importtest
