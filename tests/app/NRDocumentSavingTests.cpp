/*
 * Exercises saving from the first panel to the finished files: plain saves, Save As, refused and
 * failed saves, damaged settings and files left by writers that died. A test opens or sets up a
 * document, types into the fake editor, prepares the panel's answer and saves. It then compares
 * the files on disk with what the document reports, because the two must agree: a save that fails
 * has to leave the old files, the old project folder and the edited state in place. The torture
 * pair does this across processes, with a child that is killed while it saves.
 */
#include "DocumentFakes.h"

#include "app/document/NRConfig.h"
#include "app/process/CSTaskManager.h"
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Workspace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;
using foundation::Json;

TEST(Saving, AnUntitledProjectIsSavedWhereChosenAndReopensTheSame)
{
    ScratchFolder scratch;
    TestDocument document;
    document->setupProject();
    const fs::path temporary = document->temporaryPath();
    EXPECT_EQ(temporary.filename(), "Untitled.vorlen");
    const fs::path relative = fs::relative(temporary, fs::temp_directory_path());
    EXPECT_EQ(std::distance(relative.begin(), relative.end()), 3); // unique string, UUID, name
    // The first component below the temporary directory is the outermost folder made for this
    // document, and its name has 36 characters, the length of a UUID in text form.
    EXPECT_EQ(relative.begin()->string().size(), 36u);
    EXPECT_EQ(document.editor->utf8(), readText(foundation::Bundle::main().resourcePath() / "VorlenTemplate" / "app.coffee"));
    EXPECT_EQ(document.server->mounts, std::vector<fs::path> { temporary });

    // The accented letter takes two bytes in UTF-8, so these 12 characters make 13 bytes. That is
    // the size the save event must report below.
    document.editor->type("layer = 'é'\n");
    document->noteEdited();
    document->config().setValue(DeviceScale, 0.5);
    // The answer has no extension, and the save is expected to append it, so the project lands in
    // Demo.vorlen.
    document.window->panelAnswers.push_back(scratch / "Demo");
    document->saveDocument();

    const fs::path saved = scratch / "Demo.vorlen";
    EXPECT_EQ(document.window->panels.at(0).proposedName, "Untitled");
    EXPECT_EQ(document.window->panels.at(0).allowedFileType, "vorlen");
    EXPECT_EQ(document.window->panels.at(0).directory, foundation::Workspace::documentsDirectory());
    EXPECT_EQ(document->savedProjectFolder(), saved);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->isSaving());
    EXPECT_EQ(readText(saved / "app.coffee"), "layer = 'é'\n");
    EXPECT_EQ(readText(saved / "vorlen" / "version"), "2");
    EXPECT_TRUE(fs::exists(saved / "index.html"));
    EXPECT_TRUE(fs::exists(saved / "modules" / "README.txt")); // the extras of a first save
    // The page is told to reload once the files are in place; a save that fails sends nothing.
    EXPECT_EQ(document.server->evals, std::vector<std::string> { "location.reload()" });
    EXPECT_EQ(document.window->representedPaths.back(), saved);
    EXPECT_EQ(document.analytics->counters["Saves"], 1);
    ASSERT_EQ(document.analytics->events.size(), 1u);
    EXPECT_EQ(document.analytics->events[0].first, "app.document.save");
    EXPECT_EQ(document.analytics->events[0].second, (Json { { "size", 13 } }));

    Json file = *NRConfig(saved / "vorlen" / "config.json").values();
    EXPECT_EQ(file.size(), 7u);
    // The kinds of number are checked in the written file: whole-number settings must not turn
    // into fractions, and the delay must remain a fraction.
    EXPECT_TRUE(file["deviceScale"].is_number_float());
    EXPECT_TRUE(file["contentScale"].is_number_integer());
    EXPECT_TRUE(file["deviceOrientation"].is_number_integer());
    EXPECT_TRUE(file["updateDelay"].is_number_float());

    TestDocument reopened;
    ASSERT_TRUE(reopened->readFromURL(saved));
    EXPECT_EQ(reopened.editor->utf8(), "layer = 'é'\n");
    // All settings are compared at once, so the scale changed above and the untouched defaults
    // both have to survive the round trip.
    EXPECT_EQ(reopened->config().values(), document->config().values());
}

TEST(Saving, AnUnchangedSavedProjectIsRewrittenButNotCounted)
{
    ScratchFolder scratch;
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(makeProject(scratch / "P.vorlen")));
    // Removing one file makes the rewrite visible: it can only be there again if the save wrote
    // it, although nothing was edited.
    fs::remove(scratch / "P.vorlen" / "vorlen" / "config.json");
    document->saveDocument();
    EXPECT_TRUE(document.window->panels.empty());
    EXPECT_TRUE(fs::exists(scratch / "P.vorlen" / "vorlen" / "config.json"));
    EXPECT_TRUE(document.analytics->events.empty());
}

TEST(Saving, AFailedWriteShowsAnAlertAndKeepsTheDocumentEdited)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    // "app.coffee" turned into a folder: no file can be put in its place.
    fs::remove(project / "app.coffee");
    fs::create_directories(project / "app.coffee");
    document.editor->type("precious work");
    document->noteEdited();
    // Starts without a value, so that a delegate that was never called is not mistaken for one
    // that reported false.
    std::optional<bool> reported;
    document->saveDocumentWithDelegate([&](bool saved) { reported = saved; });

    EXPECT_EQ(reported, false);
    ASSERT_EQ(document.window->alerts.size(), 1u);
    // The edited mark must survive the failure, since the typed text exists only in the editor
    // now.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->isSaving());
    EXPECT_TRUE(document.server->evals.empty());
    EXPECT_TRUE(document.analytics->events.empty());
}

TEST(Saving, ClosingAnUntitledDocumentReportsOnlyWhenThePanelHasEnded)
{
    for (bool chooses : { true, false }) {
        ScratchFolder scratch;
        TestDocument document;
        document->setupProject();
        // A list, not a flag, so that reporting twice would show as well as reporting the wrong
        // answer.
        std::vector<bool> reports;
        document->saveDocumentWithDelegate([&](bool saved) { reports.push_back(saved); });
        // The panel is still open: the caller must not hear anything yet, or a closing window
        // could go before the user has chosen.
        EXPECT_TRUE(reports.empty());
        EXPECT_TRUE(document->isSaving());
        document.window->endPanel(chooses ? std::optional(scratch / "Closing.vorlen") : std::nullopt);
        EXPECT_EQ(reports, std::vector<bool> { chooses });
        EXPECT_FALSE(document->isSaving());
        // Cancelling must leave no folder at the place that could have been chosen.
        EXPECT_EQ(fs::exists(scratch / "Closing.vorlen" / "app.coffee"), chooses);
    }
}

TEST(Saving, SavingAsOntoTheProjectItselfKeepsItsContent)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "Self.vorlen");
    // The document does not hold this picture in memory, so it can reach the new folder only by
    // being copied from the old one.
    writeText(project / "images" / "photo.png", "pixels");
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    document.editor->type("new text");
    document.window->panelAnswers.push_back(project);
    document->saveDocumentAs();

    // Save As starts in the folder that holds the project, whereas the first save of an untitled
    // one starts in the documents directory.
    EXPECT_EQ(document.window->panels.at(0).directory, scratch.path());
    EXPECT_TRUE(document.window->alerts.empty());
    EXPECT_EQ(document->savedProjectFolder(), project);
    EXPECT_EQ(readText(project / "app.coffee"), "new text");
    EXPECT_EQ(readText(project / "images" / "photo.png"), "pixels");
    // The picture is in the Trash and in the project alike, so the copy has to be finished before
    // the old folder is moved away.
    EXPECT_TRUE(fs::exists(trashedItem("Self.vorlen") / "images" / "photo.png"));
}

TEST(Saving, SavingAsInsideTheProjectOrOverAFolderHoldingItIsRefusedAndChangesNothing)
{
    // The extension is added before the places are compared: "Holder" becomes Holder.vorlen, which
    // contains the open project, and "Outer.vorlen/Copy" becomes Copy.vorlen inside it. Both
    // directions of nesting must be refused.
    struct Case {
        const char* project; // below the scratch folder
        const char* chosen; // what the panel answers, below the scratch folder
    } cases[] = {
        { "Outer.vorlen", "Outer.vorlen/Copy" }, // would copy the project into itself without end
        { "Outer.vorlen", "Outer.vorlen/vorlen/Deeper.vorlen" },
        { "Holder.vorlen/Inner.vorlen", "Holder" }, // would move the project itself to the Trash
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / c.project);
        // Disk and editor differ on purpose. If the typed text turned up in the file, the refusal
        // would have come after writing had begun.
        writeText(project / "app.coffee", "kept");
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        document.editor->type("typed");
        document->noteEdited();
        document.window->panelAnswers.push_back(scratch / c.chosen);
        document->saveDocumentAs();
        EXPECT_EQ(document.window->alerts.size(), 1u) << c.chosen;
        EXPECT_EQ(document->savedProjectFolder(), project) << c.chosen;
        EXPECT_TRUE(document->isDocumentEdited()) << c.chosen;
        EXPECT_FALSE(document->isSaving()) << c.chosen;
        EXPECT_EQ(readText(project / "app.coffee"), "kept") << c.chosen;
        EXPECT_FALSE(fs::exists(project / "Copy.vorlen")) << c.chosen;
        EXPECT_FALSE(fs::exists(project / "vorlen" / "Deeper.vorlen")) << c.chosen;
    }
}

TEST(Saving, SavingAsOverAnotherProjectMovesThatOneToTheTrash)
{
    ScratchFolder scratch;
    const fs::path other = makeProject(scratch / "Other.vorlen");
    writeText(other / "app.coffee", "the other one");
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(makeProject(scratch / "Mine.vorlen")));
    document.editor->type("mine");
    document.window->panelAnswers.push_back(other);
    document->saveDocumentAs();
    EXPECT_EQ(document->savedProjectFolder(), other);
    EXPECT_EQ(readText(other / "app.coffee"), "mine");
    // Save As puts the typed text into the new place only; the project it leaves keeps the program
    // it had on disk.
    EXPECT_EQ(readText(scratch / "Mine.vorlen" / "app.coffee"), readText(foundation::Bundle::main().resourcePath() / "VorlenTemplate" / "app.coffee"));
}

// Saves in a loop until killed; run only as a child process by the test below (disabled, so that a
// normal run never picks it up). The kill comes from the child's own interval timer, the given
// number of microseconds into the saving: the moment of the kill is the test's input.
TEST(SavingTorture, DISABLED_ChildSavesForever)
{
    const char* folder = std::getenv("VORLEN_SAVE_TORTURE_PROJECT");
    const char* killAfter = std::getenv("VORLEN_SAVE_TORTURE_KILL_AFTER_US");
    // Both variables are required, so that someone who starts this test directly gets a failure
    // instead of a loop without end.
    if (!folder || !killAfter)
        GTEST_FAIL() << "runs only as the child of AppCoffeeIsNeverLeftHalfWritten";
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(folder));
    std::printf("saving\n");
    // Output to a pipe is buffered, and a process ended by a signal does not flush it. Without
    // this the parent would never see the line and would take the child for one that ended too
    // early.
    std::fflush(stdout);
    const long microseconds = std::atol(killAfter);
    std::signal(SIGALRM, SIG_DFL); // ends the process where it stands, like a kill
    itimerval kill {};
    // The microseconds field must stay below one million, or setitimer refuses the value; 1500000
    // is thus split into 1 second and 500000 microseconds. The interval stays zero, so the timer
    // fires once. It is started after opening, so that the time counts from the saving.
    kill.it_value.tv_sec = microseconds / 1000000;
    kill.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_REAL, &kill, nullptr);
    for (int round = 0;; ++round) {
        // Each round writes 1048576 equal letters, alternating between a and b. A short file or a
        // mixture of both letters thus gives away an interrupted write.
        document.editor->type(std::string(1 << 20, round % 2 ? 'b' : 'a'));
        document->saveDocument();
    }
}

TEST(SavingTorture, AppCoffeeIsNeverLeftHalfWritten)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "Torture.vorlen");
    // The fixed seed gives the same series of kill moments on every run with the same standard
    // library, so a failing attempt can be repeated.
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 20; ++attempt) {
        CSTaskManager child;
        // On Linux this link names the running executable, so the child is the same test program,
        // limited to one test. A disabled test also needs the second argument to run at all.
        child.task.launchPath = fs::read_symlink("/proc/self/exe").string();
        child.task.arguments = { "--gtest_filter=SavingTorture.DISABLED_ChildSavesForever", "--gtest_also_run_disabled_tests" };
        // Between 5 and 120 milliseconds, to spread the kills over different steps of a save.
        const int killAfter = std::uniform_int_distribution<int>(5000, 120000)(random);
        std::map<std::string, std::string> environment { { "VORLEN_SAVE_TORTURE_PROJECT", project.string() },
                                                         { "VORLEN_SAVE_TORTURE_KILL_AFTER_US", std::to_string(killAfter) },
                                                         { "ASAN_OPTIONS", "detect_leaks=0" } };
        child.task.environment = environment;
        bool saving = false;
        // The other lines printed by the test framework are ignored; only the child's own
        // announcement counts.
        child.taskManagerDidReceiveOutput = [&](const std::string& line, bool) { saving |= line == "saving\n"; };
        child.run();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return child.hasEnded(); }, 60s));
        ASSERT_TRUE(saving) << "attempt " << attempt << ": the child ended before it saved";
        // A child that failed or exited by itself would have another status, and its attempt would
        // say nothing about interrupted saves.
        EXPECT_EQ(child.terminationStatus(), SIGALRM) << "attempt " << attempt << ": the child was not killed while saving";

        std::string text = readText(project / "app.coffee");
        // The template's program is a valid result too, because the kill can come before the first
        // save has replaced it. Later attempts may likewise find the whole text of an earlier
        // child.
        const bool whole = text == readText(foundation::Bundle::main().resourcePath() / "VorlenTemplate" / "app.coffee")
            || text == std::string(1 << 20, 'a') || text == std::string(1 << 20, 'b');
        ASSERT_TRUE(whole) << "attempt " << attempt << ": " << text.size() << " bytes";
    }
    // Reopening removes what the killed writers left.
    TestDocument reopened;
    // The killed writers hold no locks any more, as the system drops them with the process, so
    // opening may clear their temporary files.
    ASSERT_TRUE(reopened->readFromURL(project));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project))
        EXPECT_FALSE(NRDocument::isAtomicWriteTemporary(entry.path())) << entry.path();
}

TEST(Saving, SettingsFilesOfTheWrongShapeLeaveTheDefaultsAndAreMendedAtTheNextSave)
{
    // The default scale is -1, and only the last row has a usable value to override it. In the row
    // before it, known keys hold values of the wrong type, and each must fall back to its own
    // default instead of stopping the opening.
    struct Case {
        const char* file;
        double deviceScale;
    } cases[] = {
        { "[1, 2]", -1 },
        { "\"text\"", -1 },
        { "null", -1 },
        { R"({"deviceScale": "big", "updateDelay": null, "deviceType": 3, "custom": {"kept": true}})", -1 },
        { R"({"deviceScale": 0.5})", 0.5 },
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "P.vorlen");
        writeText(project / "vorlen" / "config.json", c.file);
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project)) << c.file;
        EXPECT_EQ(document->config().deviceScale(), c.deviceScale) << c.file;
        EXPECT_DOUBLE_EQ(document->config().updateDelay(), 0.3) << c.file;
        EXPECT_EQ(document->config().deviceType(), kDefaultDeviceType) << c.file;

        // A plain save without edits is enough to mend the file: afterwards it is an object with
        // all seven settings, and a device type stored as a number has become text again.
        document->saveDocument();
        std::optional<Json> rewritten = NRConfig(project / "vorlen" / "config.json").values();
        ASSERT_TRUE(rewritten && rewritten->is_object()) << c.file;
        for (const char* key : { "updateDelay", "deviceType", "deviceScale", "contentScale", "deviceOrientation", "sharedPrototype", "selectedHand" })
            EXPECT_TRUE(rewritten->contains(key)) << c.file << " " << key;
        EXPECT_TRUE((*rewritten)["deviceType"].is_string()) << c.file;
    }
}

TEST(Saving, SettingsFilesThatCannotBeReadOrParsedAreLeftAsTheyAre)
{
    // Each maker receives a file that already holds "{}" and turns it into something that must not
    // be replaced. Opening a named pipe for reading normally blocks until a writer comes, so a
    // careless read would hang here. Writing through the dangling link would create its target,
    // and renaming over it would destroy the link.
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
    } cases[] = {
        { "not JSON", [](const fs::path& f) { writeText(f, "{ \"deviceScale\": 0.5, \"mine\": 1, broken"); } },
        { "named pipe", [](const fs::path& f) { fs::remove(f), ::mkfifo(f.c_str(), 0600); } },
        { "link to nothing", [](const fs::path& f) { fs::remove(f), fs::create_symlink("elsewhere.json", f); } },
        // Reading a value this deep would overflow the stack when it is copied.
        { "nested 10,000 levels", [](const fs::path& f) { writeText(f, "{\"mine\": " + std::string(10000, '[') + std::string(10000, ']') + "}"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "P.vorlen");
        const fs::path file = project / "vorlen" / "config.json";
        writeText(file, "{}");
        c.make(file);
        // The status of the link itself is wanted; following it would only report that the target
        // does not exist.
        const auto before = fs::symlink_status(file).type();
        // Only a regular file is read, since reading the pipe would block the test.
        const std::string text = fs::is_regular_file(fs::symlink_status(file)) ? readText(file) : "";

        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        EXPECT_EQ(document->config().deviceScale(), -1);
        // Gives the save a setting it would have to store, so that an untouched file really shows
        // restraint. The program text must be saved regardless.
        document->config().setValue(DeviceScale, 2);
        document.editor->type("saved anyway");
        document->saveDocument();

        EXPECT_EQ(readText(project / "app.coffee"), "saved anyway");
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(readText(file), text);
        }
    }
}

TEST(Saving, TemporaryFilesOfDeadWritersGoAtOpenAndNoneIsEverCopied)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    // Both shapes start with a dot and the name of a file the program writes. The older one adds a
    // dot and six characters, the newer one ".writing-" and six characters. Numbered backups count
    // as such names too.
    const char* abandoned[] = {
        ".app.coffee.AbC123",
        ".app.coffee.writing-XyZ789",
        "vorlen/.config.json.q1W2e3",
        "vorlen/.vorlen.js.map.R2d2C3",
        "vorlen/.vorlen.js.writing-R2d2C3",
        "vorlen/.version.writing-aaaaaa",
        "vorlen/backups/.backup-12.coffee.Zz9Zz9",
    };
    // Every row misses one condition: "notes" and "photo.png" are not files the program writes,
    // the second has no leading dot, and "short" has five characters where six are needed.
    const char* usersOwn[] = {
        ".notes.backup", // the old shape, but not a file this program writes
        "app.coffee.AbC123",
        "images/.photo.png.AbC123",
        ".app.coffee.writing-short",
    };
    for (const char* name : abandoned)
        writeText(project / name, "half written");
    for (const char* name : usersOwn)
        writeText(project / name, "the user's");
    // A writer that is still running (another window saving this project) holds its file.
    const fs::path held = project / "vorlen" / ".config.json.writing-held01";
    writeText(held, "being written");
    // A flock lock belongs to the open file description, so a second open of the same file
    // conflicts with it even within one process. This lets the test play the other window itself.
    // The close-on-exec flag keeps a child process from inheriting the lock.
    int writer = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    for (const char* name : abandoned)
        EXPECT_FALSE(fs::exists(project / name)) << name;
    for (const char* name : usersOwn)
        EXPECT_EQ(readText(project / name), "the user's") << name;
    // Age and name alone would condemn this file; the lock is what marks its writer as alive.
    EXPECT_TRUE(fs::exists(held));

    // A legacy-shaped leftover that appears after the open is not copied either.
    writeText(project / "vorlen" / ".version.k8K8k8", "half written");
    document.window->panelAnswers.push_back(scratch / "Copy");
    // The held file is still in the project at this point, so the copy has to leave it out by its
    // name and cannot rely on the cleaning done at opening.
    document->saveDocumentAs();
    ::close(writer);
    const fs::path copy = scratch / "Copy.vorlen";
    ASSERT_EQ(document->savedProjectFolder(), copy);
    for (const char* name : usersOwn)
        EXPECT_EQ(readText(copy / name), "the user's") << name;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(copy))
        EXPECT_FALSE(NRDocument::isAtomicWriteTemporary(entry.path())) << entry.path();
}

TEST(Saving, SavingAsOverAProjectWhenTheCopyFailsLeavesThatProjectWhereItWas)
{
    for (bool ontoItself : { false, true }) {
        SCOPED_TRACE(ontoItself ? "onto itself" : "onto another project");
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "Mine.vorlen");
        writeText(project / "app.coffee", "mine on disk");
        // A named pipe cannot be copied: the copy fails half-way.
        ASSERT_EQ(::mkfifo((project / "vorlen" / "pipe").c_str(), 0600), 0);
        // The scratch folder's name makes this one unique, so that the look into the Trash below
        // cannot find an item put there by another test.
        const std::string otherName = ontoItself ? "Mine.vorlen" : "Replaced-" + scratch.path().filename().string() + ".vorlen";
        const fs::path other = scratch / otherName;
        if (!ontoItself) {
            makeProject(other);
            writeText(other / "app.coffee", "the other one");
        }
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        document.editor->type("typed");
        document->noteEdited();
        document.window->panelAnswers.push_back(other);
        document->saveDocumentAs();

        ASSERT_EQ(document.window->alerts.size(), 1u);
        // The message must name the item that could not be copied, so that the user can find it.
        EXPECT_NE(document.window->alerts[0].informativeText.find("pipe"), std::string::npos) << document.window->alerts[0].informativeText;
        EXPECT_EQ(document->savedProjectFolder(), project);
        EXPECT_TRUE(document->isDocumentEdited());
        // The chosen folder may be moved to the Trash only after the copy has succeeded. Here the
        // copy fails, so the old program is still in place and the Trash has no such item.
        EXPECT_EQ(readText(other / "app.coffee"), ontoItself ? "mine on disk" : "the other one");
        EXPECT_TRUE(fs::is_fifo(project / "vorlen" / "pipe"));
        EXPECT_FALSE(fs::exists(trashedItem(otherName)));
        // Nothing of the attempt is left beside the projects.
        std::set<std::string> names;
        // Comparing the complete listing finds a leftover working folder whatever its name, hidden
        // ones included.
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path()))
            names.insert(entry.path().filename().string());
        const std::set<std::string> expected = ontoItself ? std::set<std::string> { "Mine.vorlen" } : std::set<std::string> { "Mine.vorlen", otherName };
        EXPECT_EQ(names, expected);
    }
}

TEST(Saving, ADocumentWithoutItsEditorYetSavesTheProgramItOpened)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    writeText(project / "app.coffee", "opened text\n");
    // A bare NRDocument without the fakes has no editor to ask. The save must fall back on the
    // text read at opening, since treating the missing editor as empty text would erase the
    // program.
    NRDocument document;
    ASSERT_TRUE(document.readFromURL(project));
    document.saveDocument();
    EXPECT_EQ(readText(project / "app.coffee"), "opened text\n");
}
