// Importer rows with a probe the test answers: what each state shows, the remembered scales, the
// probe kept off the main thread, and export runs of a test script in Sketch's place (its
// arguments, its output lines, a run that cannot start, one run at a time, the scale text under a
// comma-decimal locale).

#include "ImportTestSupport.h"

#include "import/NRPhotoshopImportViewController.h"
#include "import/NRSketchImportViewController.h"

#include "app/process/ApplicationTermination.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <locale>

using namespace importtest;
using import::DesignAppState;
using import::NRImportViewController;
using import::NRPhotoshopImportViewController;
using import::NRSketchImportViewController;

namespace {

// Stands in for Sketch's export script: records its arguments beside itself, reports a temporary
// folder, optionally waits for its standard input to close, then makes the target folder.
const char* kSketchScript = R"PY(
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "args.json"), "w") as out:
    json.dump(sys.argv[1:], out)
print("TEMP_DIR /tmp/sketch-export", flush=True)
print('{"progress": 1}', flush=True)
if os.path.exists(os.path.join(here, "hold")):
    print("waiting", flush=True)
    sys.stdin.read()
os.makedirs(sys.argv[1])
print("exported", flush=True)
)PY";

// Fills in the properties before awakeFromNib, as loading from a nib would, and returns only after
// the row's first probe answer, so a caller can read the fields at once. The wait is checked with
// EXPECT because ASSERT returns without a value and so cannot stand in a function that returns a
// row.
template<typename Row>
std::shared_ptr<Row> makeRow(std::shared_ptr<FakeProbe> probe, const fs::path& output, const char* identifier = "com.bohemiancoding.sketch3")
{
    auto row = std::make_shared<Row>(probe);
    row->appIdentifier = identifier;
    row->appName = "Sketch";
    row->appMinimumVersion = "3.0.4";
    row->iconImageName = "icon-sketch-active";
    row->iconImageNameInactive = "icon-sketch-inactive";
    row->outputPath = output;
    row->awakeFromNib();
    EXPECT_TRUE(waitForAnswer(*row));
    return row;
}

// True only when the swap is complete: the progress view sits directly in the row's view and the
// import view has no superview at all. With both attached, or neither, the answer is false.
bool showsProgress(const NRImportViewController& row)
{
    return row.progressView->superview() == row.view().get() && !row.importView->superview();
}

// Records what the status line showed for each output line.
struct RecordingSketchRow : NRSketchImportViewController {
    using NRSketchImportViewController::NRSketchImportViewController;
    // One entry for each call of showOutputLine, even when the text stays the same, so a line that
    // should never get that far would show up as an extra entry.
    std::vector<std::string> shown;
    void showOutputLine(const std::string& line) override
    {
        // The base class runs first, since the text is read back from the field it has just set;
        // the entry is what the user sees, not the raw line.
        NRSketchImportViewController::showOutputLine(line);
        shown.push_back(progressStatusTextField->stringValue());
    }
};

// A scratch folder with the test script and a probe that reports a saved document. Members are
// initialised in the order they are declared, so `scratch` must stay ahead of `script`, whose path
// is built from it.
struct SketchRun {
    ScratchFolder scratch;
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    fs::path script = scratch / "sketch-export.py";
    SketchRun()
    {
        clearImportDefaults();
        writeText(script, kSketchScript);
        // The last argument is the interpreter that the row starts the script with.
        DesignAppState state = readyState("Home.sketch", (scratch / "designs" / "Home.sketch").string(), "/usr/bin/python3");
        // Recent enough for the row to offer scales, which a run at 1.5 depends on.
        state.installedVersion = "3.5";
        probe->set(state);
    }
    // The output folder does not exist yet; the script's os.makedirs creates it with its parents.
    // That call fails on a folder already there, so a second run at the same scale in one
    // SketchRun would end in an error.
    std::shared_ptr<RecordingSketchRow> row()
    {
        auto made = makeRow<RecordingSketchRow>(probe, scratch / "project" / "imported");
        made->exportScriptPath = script;
        return made;
    }
    // The script closes args.json before it prints its first line, so the file is complete once
    // any output has been seen or the run has ended normally.
    Json arguments() { return readJson(scratch / "args.json"); }
};

} // namespace

TEST(ImporterRow, EachProbeAnswerShowsItsTitleSubtitleIconAndRunButton)
{
    ScratchFolder scratch;
    clearImportDefaults();
    DesignAppState notRunning;
    DesignAppState tooOld = readyState("Home.sketch", "/d/Home.sketch");
    // One step below the row's minimum of 3.0.4. The document is there, but the version message
    // takes its place in the subtitle.
    tooOld.shortVersion = "3.0.3";
    DesignAppState unsaved = readyState("", "");
    unsaved.frontDocument.reset();
    unsaved.shortVersion = "3.10";
    DesignAppState failing = readyState("", "");
    failing.frontDocument.reset();
    // The error text itself is not shown: the row reads the same as for an unsaved document.
    failing.documentError = "the application did not answer";
    DesignAppState ready = readyState("Home.sketch", "/d/Home.sketch");
    // Exactly the minimum, which must be accepted: the limit is inclusive.
    ready.shortVersion = "3.0.4";
    struct Case {
        const char* name;
        DesignAppState state;
        std::string subtitle;
        double alpha;
        bool enabled;
    } cases[] = {
        { "not running", notRunning, "Not running", 0.3, false },
        { "too old", tooOld, "Minimum required version is 3.0.4", 1.0, false },
        { "no saved document", unsaved, "Open a saved document", 1.0, false },
        { "asking failed", failing, "Open a saved document", 1.0, false },
        { "ready", ready, "Home.sketch", 1.0, true },
    };
    // A new row and probe for each case, because a row keeps the document of an earlier answer and
    // would carry it into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = makeRow<NRSketchImportViewController>(std::make_shared<FakeProbe>(c.state), scratch / "imported");
        EXPECT_EQ(row->titleTextField->stringValue(), "Sketch");
        EXPECT_EQ(row->subTitleTextField->stringValue(), c.subtitle);
        EXPECT_DOUBLE_EQ(row->titleTextField->alphaValue(), c.alpha);
        EXPECT_DOUBLE_EQ(row->subTitleTextField->alphaValue(), c.alpha);
        EXPECT_EQ(row->runButton->isEnabled(), c.enabled);
        EXPECT_EQ(row->scalePopUpButton->isEnabled(), c.enabled);
        EXPECT_EQ(row->isEnabled(), c.enabled);
        // Not installed: no scales offered.
        EXPECT_TRUE(row->scalePopUpButton->isHidden());
    }
}

TEST(ImporterRow, AnUnsavedDocumentKeepsTheEarlierDocumentAndScalesOnlyFromSketch344)
{
    ScratchFolder scratch;
    clearImportDefaults();
    auto probe = std::make_shared<FakeProbe>(readyState("Home.sketch", "/d/Home.sketch"));
    auto row = makeRow<NRSketchImportViewController>(probe, scratch / "imported");
    DesignAppState unsaved = readyState("", "");
    unsaved.frontDocument.reset();
    // The limit is 3.4.4 and the parts compare as numbers: 3.10 is newer because 10 > 4, while a
    // comparison as text would put "3.10" before "3.4.4" and hide the scales.
    for (const auto& [installed, offered] : { std::pair { "3.4.3", false }, { "3.4.4", true }, { "3.10", true } }) {
        unsaved.installedVersion = installed;
        probe->set(unsaved);
        // Setting the probe's state does not touch the row; setup() has to ask again before the
        // new answer can show.
        row->setup();
        ASSERT_TRUE(waitForAnswer(*row));
        EXPECT_EQ(row->subTitleTextField->stringValue(), "Open a saved document");
        EXPECT_EQ(row->documentName, "Home.sketch");
        EXPECT_EQ(row->scalePopUpButton->isHidden(), !offered) << installed;
    }
}

TEST(ImporterRow, TheChosenScaleIsRememberedPerDocumentAndNeverWithoutOne)
{
    ScratchFolder scratch;
    clearImportDefaults();
    auto& defaults = foundation::UserDefaults::standard();
    DesignAppState nothing = readyState("", "");
    nothing.frontDocument.reset();
    auto probe = std::make_shared<FakeProbe>(nothing);
    auto row = makeRow<NRSketchImportViewController>(probe, scratch / "imported");

    // No document yet: a choice changes the scale but is stored for no path.
    row->scalePopUpButton->chooseItemAtIndex(2);
    // The items' positions stand for scales: index 1 is 1.5 and index 2 is 2.
    EXPECT_EQ(row->scale, Json(2));
    EXPECT_FALSE(defaults.objectForKey(import::kImporterScaleDocumentPaths).has_value());

    probe->set(readyState("Home.sketch", "/d/Home.sketch"));
    row->setup();
    ASSERT_TRUE(waitForAnswer(*row));
    // The 2 chosen while there was no document does not pass to the first one that appears; with
    // nothing stored for its path the scale goes back to 1, whose item has tag 0.
    EXPECT_EQ(row->scale, Json(1.0));
    EXPECT_EQ(row->scalePopUpButton->selectedTag(), 0);
    row->scalePopUpButton->chooseItemAtIndex(2);
    EXPECT_EQ(defaults.dictionaryForKey(import::kImporterScaleDocumentPaths), (Json { { "/d/Home.sketch", 2 } }));

    // Another document has its own (none: 1), and coming back selects "@2x" again.
    probe->set(readyState("Other.sketch", "/d/Other.sketch"));
    row->setup();
    ASSERT_TRUE(waitForAnswer(*row));
    EXPECT_EQ(row->scalePopUpButton->selectedTag(), 0);
    probe->set(readyState("Home.sketch", "/d/Home.sketch"));
    row->setup();
    ASSERT_TRUE(waitForAnswer(*row));
    EXPECT_EQ(row->scalePopUpButton->selectedTag(), 2);
    EXPECT_EQ(row->scale, Json(2));
}

TEST(ImporterRow, TheProbeAnswersOffTheMainThreadAndOnlyTheNewestAnswerCounts)
{
    ScratchFolder scratch;
    clearImportDefaults();
    auto probe = std::make_shared<FakeProbe>();
    auto row = makeRow<NRSketchImportViewController>(probe, scratch / "imported");
    ASSERT_EQ(row->subTitleTextField->stringValue(), "Not running");

    // A probe that hangs does not hold the main loop.
    probe->hold();
    probe->set(readyState("Home.sketch", "/d/Home.sketch"));
    row->setup();
    EXPECT_TRUE(row->isProbing());
    // Runs what is already queued on the main thread, so the row still probing afterwards means
    // the answer is really outstanding. Until it comes the old subtitle stays.
    EXPECT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(row->isProbing());
    EXPECT_EQ(row->subTitleTextField->stringValue(), "Not running");
    probe->release();
    ASSERT_TRUE(waitForAnswer(*row));
    EXPECT_EQ(row->subTitleTextField->stringValue(), "Home.sketch");
}

TEST(ImporterRow, ASketchRunPassesItsArgumentsShowsItsLinesAndPostsTheResult)
{
    SketchRun run;
    auto row = run.row();
    ResultRecorder recorder;
    row->start(nullptr);
    // Checked before the main loop runs again, so start() itself must have swapped the views.
    EXPECT_TRUE(showsProgress(*row));
    ASSERT_TRUE(recorder.waitFor(1));
    // The target folder is the document's name without its extension, then "@", the scale and "x".
    // The scale 1.0 is written "1", both there and as the last argument.
    EXPECT_EQ(run.arguments(), (Json { (run.scratch / "project" / "imported" / "Home@1x").string(), "com.bohemiancoding.sketch3", "1" }));
    // The temporary-folder line shows as "Succes…", others as they are; object lines not at all.
    EXPECT_EQ(row->shown, (std::vector<std::string> { "Succes\u2026", "exported\n" }));
    EXPECT_FALSE(showsProgress(*row));
    const Json& info = recorder.results[0].userInfo;
    EXPECT_EQ(info["docName"], "Home.sketch");
    EXPECT_EQ(info["identifier"], "com.bohemiancoding.sketch3");
    EXPECT_EQ(info["scale"], Json(1.0));
    EXPECT_EQ(info["terminationStatus"], 0);
    // The result keeps the whole raw output, including the lines the status field changed or left
    // out.
    EXPECT_EQ(info["info"], "TEMP_DIR /tmp/sketch-export\n{\"progress\": 1}\nexported\n");
    EXPECT_TRUE(fs::is_directory(run.scratch / "project" / "imported" / "Home@1x"));
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(import::kGeneratorLastImport), "com.bohemiancoding.sketch3");
}

TEST(ImporterRow, TheScaleTextIsLocaleFreeUnderACommaDecimalLocale)
{
    SketchRun run;
    auto row = run.row();
    // Copied into a string because the returned pointer belongs to the C library and a later
    // setlocale may overwrite what it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "setup makes the de_DE.UTF-8 locale";
    // Sets the locale of C++ streams as well, so a number formatted either way would get a comma.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    char probeText[16];
    std::snprintf(probeText, sizeof probeText, "%g", 1.5);
    EXPECT_STREQ(probeText, "1,5") << "the locale writes decimal commas";

    ResultRecorder recorder;
    row->scalePopUpButton->chooseItemAtIndex(1);
    row->start(nullptr);
    // Kept in a variable so that both locales are restored before the ASSERT, which would
    // otherwise leave the function with the comma locale still in force.
    const bool ended = recorder.waitFor(1);
    std::locale::global(previous);
    // Comes after the C++ locale, because std::locale::global also sets the C locale when the
    // given one has a name.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_TRUE(ended);
    // A locale-dependent conversion would give "1,5" here and a folder named "Home@1,5x" below.
    EXPECT_EQ(run.arguments()[2], "1.5");
    EXPECT_EQ(recorder.results[0].userInfo["scale"], Json(1.5));
    EXPECT_TRUE(fs::is_directory(run.scratch / "project" / "imported" / "Home@1.5x"));
    EXPECT_EQ(foundation::UserDefaults::standard().dictionaryForKey(import::kImporterScaleDocumentPaths),
        (Json { { (run.scratch / "designs" / "Home.sketch").string(), 1.5 } }));
}

TEST(ImporterRow, AStartDuringARunDoesNothing)
{
    SketchRun run;
    // Must exist before the start: the script looks for this file and then blocks reading its
    // standard input, which keeps the first run going during the second start.
    writeText(run.scratch / "hold", "");
    auto row = run.row();
    ResultRecorder recorder;
    row->start(nullptr);
    app::CSTaskManager* first = row->taskManager();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return first->output().find("waiting") != std::string::npos; }, 60s));
    row->start(nullptr);
    EXPECT_EQ(row->taskManager(), first);
    EXPECT_TRUE(row->isRunning());
    // End of input lets the script's read return, so it makes its folder and ends.
    first->closeInput();
    ASSERT_TRUE(recorder.waitFor(1));
    // Gives a second result, if one were queued, the chance to arrive before the count.
    EXPECT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(recorder.results.size(), 1u);
    EXPECT_FALSE(row->isRunning());
}

TEST(ImporterRow, AnInterpreterThatCannotStartReturnsTheRowToIdleAndPostsAFailure)
{
    ScratchFolder scratch;
    clearImportDefaults();
    const std::string missing = (scratch / "no-such-python3").string();
    auto probe = std::make_shared<FakeProbe>(readyState("Home.psd", (scratch / "Home.psd").string(), missing));
    auto row = makeRow<NRPhotoshopImportViewController>(probe, scratch / "imported", "com.adobe.Photoshop");
    ResultRecorder recorder;
    row->start(nullptr);
    ASSERT_TRUE(recorder.waitFor(1));
    // No process ran, yet the failure is posted like any other result, with a status of its own,
    // so listeners need no separate path.
    EXPECT_EQ(recorder.results[0].userInfo["terminationStatus"], app::CSTaskManager::kLaunchFailureStatus);
    EXPECT_EQ(recorder.results[0].userInfo["docName"], "Home.psd");
    EXPECT_FALSE(showsProgress(*row));
    EXPECT_FALSE(row->isRunning());
    EXPECT_NE(row->subTitleTextField->stringValue().find("Could not start " + missing), std::string::npos) << row->subTitleTextField->stringValue();
    // Full opacity, unlike the 0.3 of an application that is not running.
    EXPECT_DOUBLE_EQ(row->subTitleTextField->alphaValue(), 1.0);
}

// A running export holds its row, so the row stops the script itself when the application quits:
// the script goes (killed after the grace when it ignores the request) and the run ends as usual.
TEST(ImporterRow, ARunningExportIsStoppedWhenTheApplicationQuits)
{
    for (bool ignoresTerminate : { false, true }) {
        SCOPED_TRACE(ignoresTerminate ? "ignoring the request" : "ending when asked");
        SketchRun run;
        // The pid is printed after the signal is set to be ignored, so once the test can read it,
        // the script is ready for the request. The sleep of 600 seconds outlasts the test's waits
        // of 60, so the script does not end by itself first.
        writeText(run.script, std::string("import os, signal, time\n") + (ignoresTerminate ? "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n" : "")
                                  + "print(os.getpid(), flush=True)\ntime.sleep(600)\n");
        auto row = run.row();
        ResultRecorder recorder;
        row->start(nullptr);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !row->taskManager()->output().empty(); }, 60s));
        const int pid = std::stoi(row->taskManager()->output());

        foundation::NotificationCenter::defaultCenter().post(app::NRApplicationWillTerminateNotification, nullptr);
        // Two seconds beyond the grace, because the script that ignores SIGTERM is killed only
        // when the grace is over.
        EXPECT_TRUE(app::CSTaskManager::waitForStoppingChildren(app::CSTaskManager::kStopGrace + 2s));
        // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
        // has not been waited for still counts as existing, so ESRCH shows that it was reaped too.
        EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
        ASSERT_TRUE(recorder.waitFor(1));
        // For a script ended by a signal, the status is the signal's number.
        EXPECT_EQ(recorder.results[0].userInfo["terminationStatus"], ignoresTerminate ? SIGKILL : SIGTERM);
        EXPECT_FALSE(row->isRunning());
    }
}
