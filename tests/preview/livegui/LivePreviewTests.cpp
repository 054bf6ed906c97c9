// The live preview for real: a project served by the preview server program, its page in WebKitGTK
// in a GTK window under X, the program compiled by the editor's pipeline. What the screen shows is
// read from an X screenshot of the window, not from the engine's own snapshot.

#include "preview/PreviewControllerSupport.h"
#include "preview/NRServerController.h"
#include "preview/NRLayerPanelViewController.h"

#include "completion/CodeHighlighter.h"
#include "inference/ModelFactory.h"
#include "platform/appkit/TextView.h"

#include "platform/appkit/Window.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/PagePainting.h"
#include "platform/webkit/WebKitGtkEngine.h"
#include "support/WebKitDisplay.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <regex>
#include <unistd.h>

using namespace previewtest;

// LeakSanitizer looks this function up by its unmangled name, hence the C linkage. A leak is
// dropped when any frame of its allocation stack matches one of the patterns, so a leak of the
// tests' own code that was allocated inside one of these libraries is dropped too.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libatk\nleak:libgdk_pixbuf\nleak:libfontconfig\n"
           "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libsoup-3.0.so\nleak:libEGL\nleak:libGLX\n"
           "leak:libgstreamer\nleak:libgobject\nleak:libglib\nleak:libv8\nleak:libnode\n";
}

namespace {

// Upper limit for one wait. The waits end as soon as their condition holds, so only a failing one
// takes this long.
constexpr dispatch::Seconds kBound { 60.0 };

// The iPhone 6s frame as the runtime lays it out: frame image size, where the screen sits in it,
// and the margin kept around the fitted device.
constexpr double kFrameWidth = 874, kFrameHeight = 1792, kScreenLeft = 62, kScreenTop = 229, kMargin = 40;

// Where a layer at (x, y) of `size` points lands in a window content area of `width` × `height`
// with the device fitted: the rectangle in window pixels from the top-left.
graphics::Rect expectedLayerRect(double width, double height, double x, double y, double size)
{
    // The smaller ratio fits the device in both directions. For a 900 × 900 area, min(820 / 874,
    // 820 / 1792) is about 0.4576; a layer of size 100 at (40, 60) then starts at about (296.7,
    // 172.2) and is 45.8 pixels wide.
    const double scale = std::min((width - 2 * kMargin) / kFrameWidth, (height - 2 * kMargin) / kFrameHeight);
    const double left = (width - kFrameWidth * scale) / 2 + (kScreenLeft + x) * scale;
    const double top = (height - kFrameHeight * scale) / 2 + (kScreenTop + y) * scale;
    return { left, top, size * scale, size * scale };
}

// Gives the 32 hex digits that md5sum prints before the file name, or an empty string when the
// pipe cannot be opened. The quotes let the path hold spaces, as the project's name does, but the
// path must hold no single quote.
std::string md5sumOf(const fs::path& path)
{
    std::string command = "md5sum '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char buffer[128] = {};
    const size_t read = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    return std::string(buffer, read).substr(0, 32);
}

// Gives each test its own server, project folder, document and window, and drives them from the
// main loop of the test's thread. Page answers and the server's callbacks come in while that loop
// runs, so the helpers wait by running it until a condition holds; a plain sleep would hold them
// up.
class LivePreview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The pages paint where the application's would on this machine (it chooses first thing).
        webkit::choosePagePainting();
        hostReady = testsupport::installGtkHostWithWebKit();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        server = std::make_shared<preview::NRServerController>();
        server->start();
        project = scratch / "Live Project.vorlen";
        app::NRDocument maker;
        ASSERT_TRUE(maker.createProjectAtPath(project, std::string(program)));
        document = std::make_unique<app::NRDocument>();
        document->codeEditViewController = editor;
        document->server = server;
        document->window = windowServices;
        // The recorder is in place before the project is read, so the report of the first run
        // cannot be missed.
        reports = std::make_unique<ReportRecorder>(document.get());
        document->config().setValue(app::UpdateDelay, 0.001);
        window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, kWidth, kHeight }, appkit::WindowStyleTitled);
        preview = std::make_shared<preview::NRVorlenViewController>(*document, window->contentView());
        document->vorlenViewController = preview;
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(document->readFromURL(project));
        // The mount is answered through the main loop. A fatal failure here keeps the test body
        // from running without a served page.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, kBound)) << "no mount";
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has skipped, and then none of the objects
        // below exist.
        if (!hostReady)
            return;
        // The document and the fixture both hold the preview, so both let go before the window
        // whose content view it was built on is destroyed. The server is stopped last, once the
        // document has been cleaned up.
        document->vorlenViewController.reset();
        preview.reset();
        window.reset();
        document->cleanup();
        // Shared with the callback, which may still be called after a wait that ran out.
        auto ended = std::make_shared<bool>(false);
        server->stop([ended] { *ended = true; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return *ended; }, kBound)) << "the server did not end";
    }

    // Searches the whole record, so a report from before the call matches at once. A test that
    // wants a newer one clears the record first or compares its size.
    bool waitForReport(const std::function<bool(const app::NRDocumentStateUpdate&)>& matches)
    {
        return dispatch::runMainLoopUntil([&] {
            for (const auto& report : reports->reports)
                if (matches(report))
                    return true;
            return false;
        }, kBound);
    }

    // Takes a new screenshot for each call and reads one pixel, with the coordinates cut to whole
    // numbers: 319.6 reads column 319. Empty when the screenshot cannot be written or read back.
    std::optional<graphics::Color> colourAt(double x, double y)
    {
        const fs::path shot = scratch / "shot.png";
        if (!host::gtk::writeScreenshot(*window, shot))
            return std::nullopt;
        auto image = graphics::Image::fromFile(shot);
        if (!image)
            return std::nullopt;
        return image->pixelAt(static_cast<int>(x), static_cast<int>(y));
    }

    // A failed screenshot counts as not yet there, so the wait goes on. The tolerance of 40 in 255
    // leaves room for small differences in how a colour is drawn.
    bool waitForColour(double x, double y, graphics::Color colour)
    {
        return dispatch::runMainLoopUntil([&] {
            std::optional<graphics::Color> seen = colourAt(x, y);
            return seen && seen->isClose(colour, 40.0 / 255);
        }, kBound);
    }

    // Turns the callback into a return value by running the main loop. A script error comes back
    // as a JSON string with its text, and a wait that runs out as "no answer", so comparing with
    // the expected value fails in both cases.
    Json evaluate(const std::string& script)
    {
        std::optional<Json> answer;
        preview->webViewController().evaluateJavaScript(script, [&](const Json& result, const std::optional<std::string>& error) {
            answer = error ? Json(*error) : result;
        });
        dispatch::runMainLoopUntil([&] { return answer.has_value(); }, kBound);
        return answer.value_or(Json("no answer"));
    }

    static constexpr double kWidth = 900, kHeight = 900;
    static inline bool hostReady = false;
    // The position and size here are repeated as 40, 60, 100 in the tests' calls of
    // expectedLayerRect, so they have to change together.
    const char* program = "layer = new Layer\n  x: 40\n  y: 60\n  width: 100\n  height: 100\n  backgroundColor: \"red\"\n";

    // Members are destroyed in reverse order, so the folder, declared first, is removed after the
    // objects that use it.
    ScratchFolder scratch;
    fs::path project;
    std::shared_ptr<preview::NRServerController> server;
    std::shared_ptr<FakeEditorPane> editor = std::make_shared<FakeEditorPane>();
    std::shared_ptr<FakeWindow> windowServices = std::make_shared<FakeWindow>();
    std::unique_ptr<app::NRDocument> document;
    std::unique_ptr<ReportRecorder> reports;
    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<preview::NRVorlenViewController> preview;
};

} // namespace

TEST_F(LivePreview, ShowsTheLayerWhereTheGeometryPutsItAndRepaintsAnEdit)
{
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; })) << "no first run";
    const auto& first = *std::find_if(reports->reports.begin(), reports->reports.end(), [](const auto& r) { return r.state == app::NRDocumentStateOk; });
    ASSERT_TRUE(first.duration.has_value());
    EXPECT_GT(*first.duration, 0);

    const graphics::Rect layer = expectedLayerRect(kWidth, kHeight, 40, 60, 100);
    const double centreX = layer.minX() + layer.width() / 2, centreY = layer.minY() + layer.height() / 2;
    const graphics::Color red = graphics::Color::rgba(1, 0, 0), blue = graphics::Color::rgba(0, 0, 1), white = graphics::Color::rgba(1, 1, 1);
    EXPECT_TRUE(waitForColour(centreX, centreY, red)) << "centre " << centreX << "," << centreY << " is " << colourAt(centreX, centreY).value_or(graphics::Color::clear());
    // Just inside the layer's corners, and on the white screen just outside them.
    EXPECT_TRUE(colourAt(layer.minX() + 3, layer.minY() + 3)->isClose(red, 40.0 / 255));
    EXPECT_TRUE(colourAt(layer.maxX() - 3, layer.maxY() - 3)->isClose(red, 40.0 / 255));
    // The samples keep 3 pixels inside and 4 outside the edge, clear of pixels that the edge
    // covers in part. The left edge at about 296.7 gives columns 299 and 292.
    EXPECT_TRUE(colourAt(layer.minX() - 4, centreY)->isClose(white, 40.0 / 255)) << *colourAt(layer.minX() - 4, centreY);
    EXPECT_TRUE(colourAt(centreX, layer.maxY() + 4)->isClose(white, 40.0 / 255)) << *colourAt(centreX, layer.maxY() + 4);

    // Counted before the edit, so that growth beyond it means a new report and not the one of the
    // first run.
    const size_t before = reports->reports.size();
    editor->type(std::string(program).replace(std::string(program).find("red"), 3, "blue"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return reports->reports.size() > before; }, kBound));
    EXPECT_EQ(reports->reports.back().state, app::NRDocumentStateOk);
    EXPECT_TRUE(reports->reports.back().duration.has_value());
    EXPECT_TRUE(waitForColour(centreX, centreY, blue)) << colourAt(centreX, centreY).value_or(graphics::Color::clear());
}

TEST_F(LivePreview, AnEditThatMovesALayerOrAnAnimationLeavesNothingWhereItWas)
{
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; })) << "no first run";
    const graphics::Color red = graphics::Color::rgba(1, 0, 0), blue = graphics::Color::rgba(0, 0, 1), white = graphics::Color::rgba(1, 1, 1);
    auto centreOf = [](const graphics::Rect& rect) { return std::pair { rect.minX() + rect.width() / 2, rect.minY() + rect.height() / 2 }; };
    const auto [oldX, oldY] = centreOf(expectedLayerRect(kWidth, kHeight, 40, 60, 100));
    ASSERT_TRUE(waitForColour(oldX, oldY, red));

    // The edit's run puts the red layer elsewhere and slides a blue one from the left to the right.
    editor->type("layer = new Layer\n  x: 200\n  y: 400\n  width: 100\n  height: 100\n  backgroundColor: \"red\"\n"
                 "slider = new Layer\n  x: 0\n  y: 200\n  width: 100\n  height: 100\n  backgroundColor: \"blue\"\n"
                 "slider.animate\n  properties:\n    x: 240\n  time: 0.3\n");
    const auto [newX, newY] = centreOf(expectedLayerRect(kWidth, kHeight, 200, 400, 100));
    const auto [startX, startY] = centreOf(expectedLayerRect(kWidth, kHeight, 0, 200, 100));
    const auto [endX, endY] = centreOf(expectedLayerRect(kWidth, kHeight, 240, 200, 100));
    EXPECT_TRUE(waitForColour(newX, newY, red)) << colourAt(newX, newY).value_or(graphics::Color::clear());
    // The end is awaited before the start is looked at: the start was white before the edit as
    // well, so a check made earlier would pass without any slide. The sampled places do not
    // overlap, so a colour found in one cannot come from another layer.
    EXPECT_TRUE(waitForColour(endX, endY, blue)) << colourAt(endX, endY).value_or(graphics::Color::clear());
    EXPECT_TRUE(waitForColour(oldX, oldY, white)) << "the red layer's old place is " << colourAt(oldX, oldY).value_or(graphics::Color::clear());
    EXPECT_TRUE(waitForColour(startX, startY, white)) << "the slide's start is " << colourAt(startX, startY).value_or(graphics::Color::clear());
}

TEST_F(LivePreview, AThrowAtCoffeeScriptLineSevenIsReportedAtLineSeven)
{
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    // The blank lines count: the throw is the seventh line of this text, while the JavaScript
    // compiled from it may number it otherwise.
    const std::string throwing = "a = 1\nb = 2\nc = a + b\n\nlayer = new Layer\n\nthrow new Error(\"seven\")\n";
    editor->type(throwing);
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.type == std::optional<std::string>("runtime"); }));
    const auto& report = *std::find_if(reports->reports.begin(), reports->reports.end(), [](const auto& r) { return r.type == std::optional<std::string>("runtime"); });
    EXPECT_EQ(report.lineIndex.value, 7) << report.message.value_or("");
    EXPECT_NE(report.message.value_or("").find("seven"), std::string::npos);

    // The same from a handler the page runs later: the runtime reports it through the bridge.
    reports->reports.clear();
    // Again the seventh line, now in a function that a timer calls later. The record was cleared
    // above, as the first throw's report would match the same wait.
    editor->type("a = 1\nb = 2\nc = a + b\n\nlayer = new Layer\nUtils.delay 0.01, ->\n  throw new Error(\"later\")\n");
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.type == std::optional<std::string>("runtime"); }));
    const auto& later = *std::find_if(reports->reports.begin(), reports->reports.end(), [](const auto& r) { return r.type == std::optional<std::string>("runtime"); });
    EXPECT_EQ(later.lineIndex.value, 7) << later.message.value_or("");
}

TEST_F(LivePreview, ReloadDigestsMatchMd5sumAndFollowAnEdit)
{
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    const fs::path runtime = project / "vorlen" / "vorlen.js";
    // Reads the digest out of the script tag's address in the loaded page. When there is none, the
    // text found is returned instead, so the failed comparison shows it.
    auto loadedDigest = [&] {
        Json src = evaluate("(function() { var s = document.querySelector('script[src*=\"vorlen/vorlen.js\"]'); return s ? s.getAttribute('src') : ''; })()");
        std::smatch match;
        std::string text = src.is_string() ? src.get<std::string>() : src.dump();
        return std::regex_search(text, match, std::regex("nocache=([0-9a-f]{32})")) ? match[1].str() : text;
    };
    const std::string first = md5sumOf(runtime);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(loadedDigest(), first);
    // Kept to show that a reload leaves the project's index.html alone; the tags with digests are
    // read from .temp.html below.
    const std::string index = readText(project / "index.html");

    std::string text = readText(runtime);
    // A comment changes the digest and not what the library does, so the reloaded program still
    // has to end well.
    writeText(runtime, text + "\n// edited\n");
    const std::string second = md5sumOf(runtime);
    ASSERT_NE(second, first);
    reports->reports.clear();
    preview->reload();
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    EXPECT_EQ(loadedDigest(), second);
    EXPECT_EQ(readText(project / "index.html"), index);
    // The tags come in order: the runtime, the modules, the generated script, then the compilers.
    const std::string page = readText(project / ".temp.html");
    const size_t runtimeTag = page.find("vorlen/vorlen.js?nocache="), generated = page.find("vorlen/vorlen.generated.js?nocache="),
                 compiler = page.find("vorlen/coffee-script.js"), inferencer = page.find("inferencer.js");
    EXPECT_LT(runtimeTag, generated);
    EXPECT_LT(generated, compiler);
    EXPECT_LT(compiler, inferencer);
    // `find` gives npos, the largest size_t, for a missing tag. The comparisons above fail if one
    // of the first three is missing, but `compiler < npos` holds, so the last needs its own check.
    EXPECT_NE(inferencer, std::string::npos);
}

TEST_F(LivePreview, ATruncatedRuntimeLibraryIsReported)
{
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    const fs::path runtime = project / "vorlen" / "vorlen.js";
    const std::string text = readText(runtime);
    writeText(runtime, text.substr(0, text.size() / 2));
    reports->reports.clear();
    const uint64_t runBefore = preview->lastProcessedClientCodeId();
    preview->reload();
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.type == std::optional<std::string>("runtime"); }));
    // Once the program's run in the broken page has ended, the library's report is what stands.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return preview->lastProcessedClientCodeId() > runBefore && !preview->isEvaluating(); }, kBound));
    // Lets what is already queued arrive before the last report is read; a later report of the run
    // would otherwise replace the library's unseen.
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_FALSE(reports->reports.empty());
    EXPECT_TRUE(reports->reports.back().message.value_or("").starts_with("[vorlen.js] Vorlen library missing or corrupt"))
        << reports->reports.back().message.value_or("");
}

TEST_F(LivePreview, AThrowAtLineSevenInAClickHandlerIsReportedAtLineSeven)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    reports->reports.clear();
    // The throw is on line seven again, counting the indented property line. At 300 points the
    // layer's centre lies outside the first program's 100-point layer, so red there shows that the
    // edit has been drawn.
    editor->type("a = 1\nb = 2\nlayer = new Layer\n  x: 40, y: 60, width: 300, height: 300, backgroundColor: \"red\"\n"
                 "layer.onClick ->\n  c = a + b\n  throw new Error(\"clicked\")\n");
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.state == app::NRDocumentStateOk; }));
    const graphics::Rect layer = expectedLayerRect(kWidth, kHeight, 40, 60, 300);
    const double x = layer.minX() + layer.width() / 2, y = layer.minY() + layer.height() / 2;
    ASSERT_TRUE(waitForColour(x, y, graphics::Color::rgba(1, 0, 0)));

    reports->reports.clear();
    const std::string id = std::to_string(host::gtk::x11WindowId(*window));
    // xdotool returns once it has sent the click; the page handles it when the main loop runs in
    // the next wait. The coordinates count from the window's top-left corner, as those of the
    // screenshot do.
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " click 1").c_str()), 0);
    ASSERT_TRUE(waitForReport([](const auto& r) { return r.type == std::optional<std::string>("runtime"); }));
    const auto& report = *std::find_if(reports->reports.begin(), reports->reports.end(), [](const auto& r) { return r.type == std::optional<std::string>("runtime"); });
    EXPECT_EQ(report.lineIndex.value, 7) << report.message.value_or("");
    EXPECT_NE(report.message.value_or("").find("clicked"), std::string::npos);
}

namespace {

// The full lines (0-based) of `text` that hold no dimmed character, as the highlighter left them.
std::vector<int> undimmedLines(appkit::TextView& view)
{
    std::vector<int> lines;
    const foundation::UString& text = view.textStorage().string();
    int line = 0;
    bool dimmed = false, any = false;
    // Goes one step past the text so that a last line without a line break is closed as well; the
    // size test comes first and keeps `text[i]` in range. Empty lines are left out: with nothing
    // dimmed, "a\n\nb" gives 0 and 2.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            if (any && !dimmed)
                lines.push_back(line);
            ++line;
            dimmed = any = false;
            continue;
        }
        any = true;
        if (view.layoutManager().temporaryAttributesAtCharacterIndex(foundation::Utf16Offset(int64_t(i))).named.count("dimmed"))
            dimmed = true;
    }
    return lines;
}

} // namespace

TEST_F(LivePreview, PointingAtALayerInThePanelLeavesExactlyItsCodeUndimmed)
{
    inference::installModelFactory();
    auto panel = std::make_shared<preview::NRLayerPanelViewController>(*document, window->contentView());
    preview->setLayerPanelViewController(panel);
    auto view = std::make_shared<appkit::TextView>(graphics::Rect { 0, 0, 400, 400 });
    auto highlighter = completion::CodeHighlighter::make(view, editor->compiler);

    // Points at the panel's row of `name` and answers the hash the editor was asked to highlight.
    auto pointAt = [&](const std::string& name) -> std::string {
        // `dump` turns the name into a quoted and escaped JavaScript string. The filter compares
        // the text of a row's first child only, so text elsewhere in the row does not count.
        const std::string find = "Array.from(document.querySelectorAll('.layer')).filter(function (row) { return row.firstChild.textContent === "
            + Json(name).dump() + "; })";
        // Asks the panel page how many rows show the name, again after each answer, until one does.
        auto rows = std::make_shared<std::optional<Json>>(Json());
        // The optional is empty while a question is out, and starts as a null value, which is no
        // number and so makes the first round ask. One question is out at a time, and the callback
        // keeps `rows` alive if its answer comes after the wait.
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] {
            if (!rows->has_value())
                return false; // an answer is on its way
            if ((*rows)->is_number() && (*rows)->get<int>() == 1)
                return true;
            rows->reset();
            panel->webViewController().evaluateJavaScript(find + ".length", [rows](const Json& result, const std::optional<std::string>&) { *rows = result; });
            return false;
        }, kBound)) << "the panel lists " << name;
        editor->calls.clear();
        panel->webViewController().evaluateJavaScript(find + "[0].dispatchEvent(new MouseEvent('mouseenter'))");
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !editor->calls.empty(); }, kBound));
        // "highlight:" is 10 characters long, and what follows is the hash. Any other call first
        // in the record gives an empty string.
        return editor->calls.empty() || !editor->calls[0].starts_with("highlight:") ? std::string() : editor->calls[0].substr(10);
    };

    const std::string layersProgram = "a = new Layer\n"  // 0
                                      "  name: \"a\"\n"  // 1
                                      "b = new Layer\n"  // 2
                                      "  name: \"b\"\n"  // 3
                                      "  x: 200\n"       // 4
                                      "a.y = 20\n"       // 5
                                      "print 1\n"        // 6
                                      "b.y = 30\n";      // 7
    // The panel keeps the rows of the run before an edit until the new run's tree arrives; pointing
    // again until the answer is the new run's keeps the test from reading the old one.
    std::map<std::string, std::string> previous;
    // The first call for a name compares with an empty string and takes any hash. Later calls
    // repeat until the hash differs, so this needs an edit that changes it; an unchanged one is
    // returned when the time is up.
    auto pointAtTheLatest = [&](const std::string& name) {
        std::string hash;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kBound);
        do {
            hash = pointAt(name);
        } while ((hash.empty() || hash == previous[name]) && std::chrono::steady_clock::now() < deadline);
        previous[name] = hash;
        return hash;
    };
    // The second round puts two lines above the same program, so the expected lines move by two:
    // those of b go from 2, 3, 4, 7 to 4, 5, 6, 9.
    for (const std::string& above : { std::string(), std::string("x = 1\ny = 2\n") }) {
        const size_t before = reports->reports.size();
        editor->type(above + layersProgram);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
            return reports->reports.size() > before && reports->reports.back().state == app::NRDocumentStateOk && !editor->compiler->hasPendingCoffeeScript();
        }, kBound));
        view->setString(foundation::fromUtf8(above + layersProgram));
        const int shift = above.empty() ? 0 : 2;

        const std::string hashOfB = pointAtTheLatest("b");
        ASSERT_FALSE(hashOfB.empty());
        EXPECT_FALSE(highlighter->highlightLayer(hashOfB).empty());
        EXPECT_EQ(undimmedLines(*view), (std::vector<int> { 2 + shift, 3 + shift, 4 + shift, 7 + shift })) << hashOfB;

        const std::string hashOfA = pointAtTheLatest("a");
        EXPECT_NE(hashOfA, hashOfB);
        highlighter->highlightLayer(hashOfA);
        EXPECT_EQ(undimmedLines(*view), (std::vector<int> { 0 + shift, 1 + shift, 5 + shift })) << hashOfA;
        highlighter->reset();
    }
}

// The first layer sets no name and is listed under its variable, box; the second is listed under
// the name it sets, Title, and not its variable. The program stores box.name on window, so the
// test can see that the listing did not change what the program reads.
TEST_F(LivePreview, ThePanelNamesALayerByItsAssignmentWhileTheProgramReadsItsOwnEmptyName)
{
    auto panel = std::make_shared<preview::NRLayerPanelViewController>(*document, window->contentView());
    preview->setLayerPanelViewController(panel);
    const size_t before = reports->reports.size();
    editor->type("box = new Layer\ntitle = new Layer name: \"Title\"\nwindow.boxName = box.name\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        return reports->reports.size() > before && reports->reports.back().state == app::NRDocumentStateOk && !editor->compiler->hasPendingCoffeeScript();
    }, kBound));
    // The rows' own text (their first child), asked again after each answer until both show.
    const std::string rows = "Array.from(document.querySelectorAll('.layer')).map(function (row) { return row.firstChild.textContent; }).join('|')";
    auto answer = std::make_shared<std::optional<Json>>(Json());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        if (!answer->has_value())
            return false;
        if ((*answer)->is_string() && (*answer)->get<std::string>() == "box|Title")
            return true;
        answer->reset();
        panel->webViewController().evaluateJavaScript(rows, [answer](const Json& result, const std::optional<std::string>&) { *answer = result; });
        return false;
    }, kBound)) << (answer->has_value() ? (*answer)->dump() : std::string("no answer"));
    EXPECT_EQ(evaluate("window.boxName"), Json(""));
}

TEST_F(LivePreview, ThePanelSharesThePreviewsPageProcessAndEachHearsOnlyItsOwnPage)
{
    auto panel = std::make_shared<preview::NRLayerPanelViewController>(*document, window->contentView());
    preview->setLayerPanelViewController(panel);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        return panel->webViewController().isDocumentReady() && preview->isFirstLoadDone() && !preview->isEvaluating();
    }, kBound));
    // Each controller's handler, with what it hears of the probes recorded on the way.
    std::vector<std::string> heardByPreview, heardByPanel;
    auto record = [](webkit::NRWebViewController& controller, std::vector<std::string>& heard) {
        // The capture copies the old handler before the new one is assigned, and each message is
        // passed on to it, so both controllers go on working while the probes are recorded.
        controller.bridgeHandler = [handler = controller.bridgeHandler, &heard](const std::string& method, const Json& arguments) {
            if (method.starts_with("probe:"))
                heard.push_back(method);
            if (handler)
                handler(method, arguments);
        };
    };
    record(preview->webViewController(), heardByPreview);
    record(panel->webViewController(), heardByPanel);
    panel->webViewController().evaluateJavaScript("window._bridge('probe:panel', 1)");
    preview->webViewController().evaluateJavaScript("window._bridge('probe:preview', 2)");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !heardByPreview.empty() && !heardByPanel.empty(); }, kBound));
    // A message crossing over would come in the same delivery as the page's own; one more round
    // trip through each page makes sure none is still on its way.
    for (webkit::NRWebViewController* controller : { &preview->webViewController(), &panel->webViewController() }) {
        bool answered = false;
        controller->evaluateJavaScript("0", [&](const Json&, const std::optional<std::string>&) { answered = true; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answered; }, kBound));
    }
    EXPECT_EQ(heardByPreview, std::vector<std::string> { "probe:preview" });
    EXPECT_EQ(heardByPanel, std::vector<std::string> { "probe:panel" });

    // One process runs both pages: ending the preview's ends the panel's.
    bool panelProcessEnded = false;
    WebKitWebView* panelView = dynamic_cast<webkit::WebKitGtkEngine&>(panel->webViewController().webView()->engine()).webView();
    // The panel's list paints flat; the preview's page stays composited.
    WebKitWebView* previewView = dynamic_cast<webkit::WebKitGtkEngine&>(preview->webViewController().webView()->engine()).webView();
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(panelView)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_NE(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(previewView)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The unary plus turns the lambda, which captures nothing, into the plain function pointer
    // that G_CALLBACK can cast; the flag comes in as user data.
    g_signal_connect(panelView, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer ended) { *static_cast<bool*>(ended) = true; }),
                     &panelProcessEnded);
    preview->webViewController().webView()->engine().terminatePageProcess();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return panelProcessEnded; }, kBound));
    // The flag lives on this function's stack, so the signal must not reach it after the test
    // returns.
    g_signal_handlers_disconnect_by_data(panelView, &panelProcessEnded);
}
