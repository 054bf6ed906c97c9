// What a closed project window leaves behind, for real: project windows opened by the document
// controller with the application's panes (the editor's compile pipeline in its own V8 engine, the
// preview and the layer panel on WebKitGTK, the project served by the preview server program), each
// run once, then closed as a user's close does, again and again. After the first rounds (which fill
// what is made once and kept: the toolkit's and the web engine's caches, the script engine's
// process-wide state) the live heap must stay where it was: a window that stays behind in any form
// (its document, its web views, its script engine) costs far more than the bound, which the test
// shows by keeping the windows of one round on purpose.
//
// It counts the bytes the program has allocated and not freed, not the process's size: freed
// memory that the allocator keeps for later (the C library's arenas, the address checker's
// quarantine) is nobody's leak.

#include "shell/EditorPane.h"
#include "shell/PreviewPanes.h"

#include "app/NRApplication.h"
#include "app/NRDocumentController.h"
#include "inference/ModelFactory.h"
#include "preview/NRServerController.h"

#include "preview/PreviewControllerSupport.h"

#include "platform/host/gtk/GtkHost.h"
#include "platform/webkit/WebKitGtkEngine.h"

#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VD_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_ADDRESS_CHECKED 1
#endif
#endif

#if defined(VD_ADDRESS_CHECKED)
// The address checker's allocator interface; GCC does not install clang's header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

using namespace previewtest;

namespace {

constexpr dispatch::Seconds kRoundBound { 120.0 };
constexpr int kWindowsPerRound = 3;
constexpr int kWarmUpRounds = 2;
constexpr int kMeasuredRounds = 3;
// Live-heap growth allowed per window opened and closed once things are warm. What stays is the
// toolkit's slabs and hash tables at their largest size (some 50 KB a window); one window kept
// alive after its close holds over a megabyte (its document, panes, text and compile pipeline; its
// pages and script heap are outside the C library's heap and come on top).
constexpr long long kAllowedGrowthPerWindow = 256 * 1024;

// The bytes allocated and not yet freed, by every thread.
long long liveHeapBytes()
{
#if defined(VD_ADDRESS_CHECKED)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

double mebibytes(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

class ProjectWindowMemoryGui : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("NO_AT_BRIDGE", "1", 1);
        hostReady = host::gtk::install();
        if (hostReady)
            webkit::installWebKitGtkEngine();
        inference::installModelFactory();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        server->start();
        app::ApplicationServices services;
        services.defaults = &defaults;
        application = std::make_unique<app::NRApplication>(std::move(services));
        application->documentController().environment().server = server;
        application->documentController().environment().panes = &panes;
        shell::registerEditorPane(panes);
        shell::registerPreviewPanes(panes);
        for (int number = 0; number < kWindowsPerRound; ++number) {
            fs::path project = scratch / ("memory" + std::to_string(number) + ".vorlen");
            app::NRDocument maker;
            ASSERT_TRUE(maker.createProjectAtPath(project, "layer = new Layer\nlayer.x = " + std::to_string(number * 10)
                                                               + "\nlayer.animate\n  properties: { y: 100 }\n"));
            projects.push_back(project);
        }
    }

    void TearDown() override
    {
        if (application) {
            auto open = application->documentController().documents();
            for (const auto& window : open)
                window->window().closeNow();
        }
        testsupport::drainMainQueue();
        application.reset();
        bool stopped = false;
        server->stop([&] { stopped = true; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return stopped; }, kRoundBound)) << "the preview server did not stop within "
                                                                                   << kRoundBound.count() << " s";
    }

    // Opens every project as the user's open does and waits until its program has run in the
    // preview; then closes the windows through their close, as the user's close does. `kept` gets
    // the closed windows' controllers when given (a window that stays behind).
    void roundOfWindows(std::vector<std::shared_ptr<app::NRDocumentWindowController>>* kept = nullptr)
    {
        auto& documents = application->documentController();
        std::vector<std::shared_ptr<app::NRDocumentWindowController>> windows;
        std::vector<std::unique_ptr<ReportRecorder>> reports;
        for (const auto& project : projects) {
            auto window = documents.openDocumentWithContentsOfURL(project, true);
            ASSERT_TRUE(window) << "could not open " << project;
            reports.push_back(std::make_unique<ReportRecorder>(&window->document()));
            windows.push_back(window);
        }
        for (size_t i = 0; i < windows.size(); ++i) {
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
                for (const auto& report : reports[i]->reports)
                    if (report.state == app::NRDocumentStateOk && report.duration)
                        return true;
                return false;
            }, kRoundBound)) << "the program of " << projects[i] << " did not run in its preview within " << kRoundBound.count() << " s";
        }
        reports.clear();
        // The close a user asks for: the window asks its document first, which has nothing unsaved.
        for (const auto& window : windows)
            window->window().close();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return documents.documents().empty(); }, kRoundBound))
            << "the closed windows' projects were still open after " << kRoundBound.count() << " s";
        if (kept)
            kept->insert(kept->end(), windows.begin(), windows.end());
        windows.clear();
        settle();
    }

    // Lets what a close set going finish: the release on the next turn, the toolkit's and the web
    // engine's teardown on later turns, the work it left on the global queue and what that posted.
    void settle()
    {
        ASSERT_TRUE(testsupport::drainMainQueue()) << "the main queue did not run dry within 60 s";
        ASSERT_TRUE(testsupport::waitForGlobalQueueWork()) << "the global queue's work did not finish within 60 s";
        ASSERT_TRUE(testsupport::drainMainQueue()) << "the main queue did not run dry within 60 s";
    }

    ScratchFolder scratch;
    foundation::UserDefaults defaults { scratch / "defaults.json" };
    std::shared_ptr<preview::NRServerController> server = std::make_shared<preview::NRServerController>();
    app::DocumentPaneFactory panes;
    std::unique_ptr<app::NRApplication> application;
    std::vector<fs::path> projects;
    static inline bool hostReady = false;
};

TEST_F(ProjectWindowMemoryGui, ClosedWindowsGiveBackWhatTheyHeldAndAKeptOneWouldShow)
{
    for (int round = 0; round < kWarmUpRounds; ++round)
        ASSERT_NO_FATAL_FAILURE(roundOfWindows());
    const long long warm = liveHeapBytes();
    std::vector<long long> afterRounds;
    for (int round = 0; round < kMeasuredRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(roundOfWindows());
        afterRounds.push_back(liveHeapBytes());
    }
    const int measuredWindows = kMeasuredRounds * kWindowsPerRound;
    const long long growthPerWindow = (afterRounds.back() - warm) / measuredWindows;

    // The same round with its windows kept alive after their close: what one window that stays
    // behind costs.
    std::vector<std::shared_ptr<app::NRDocumentWindowController>> kept;
    const long long beforeKept = liveHeapBytes();
    ASSERT_NO_FATAL_FAILURE(roundOfWindows(&kept));
    const long long keptPerWindow = (liveHeapBytes() - beforeKept) / kWindowsPerRound;
    kept.clear();
    settle();

    std::string rounds;
    for (long long bytes : afterRounds)
        rounds += " " + std::to_string(mebibytes(bytes - warm)).substr(0, 6);
    std::printf("live heap after warm-up: %.1f MiB; growth after each measured round (MiB):%s\n"
                "growth per closed window: %lld bytes; a window kept after its close: %lld bytes (%.1f MiB)\n",
                mebibytes(warm), rounds.c_str(), growthPerWindow, keptPerWindow, mebibytes(keptPerWindow));

    EXPECT_LT(growthPerWindow, kAllowedGrowthPerWindow) << "each closed window left memory behind";
    // The bound is meaningful only while a window that stays behind costs far more than it.
    EXPECT_GT(keptPerWindow, 3 * kAllowedGrowthPerWindow) << "a kept window costs too little for the bound to catch one";
}

} // namespace
