// A program the document cannot take as it is (unreadable, a named pipe, a link to nothing, not
// UTF-8) is never written over before the user agrees; a link to a readable program is edited
// through the link.

#include "DocumentFakes.h"

#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace app;
using namespace apptest;
using namespace std::string_literals;

namespace {

// What is at `path`, told apart well enough to see that nothing replaced it.
std::string describe(const fs::path& path)
{
    std::error_code error;
    // Looks at the path itself without following a link; following it would report a link to
    // nothing as not found. With the error code a missing path is answered as a type and does not
    // throw.
    const fs::file_status status = fs::symlink_status(path, error);
    switch (status.type()) {
    case fs::file_type::symlink:
        return "link to " + fs::read_symlink(path, error).string();
    // The pipe is not opened: reading one that has no writer would block the test.
    case fs::file_type::fifo:
        return "pipe";
    case fs::file_type::regular:
        return "file: " + readText(path);
    case fs::file_type::not_found:
        return "nothing";
    default:
        return "other";
    }
}

// A reader that fails for "app.coffee" as a file without permission or with a bad disk does.
auto failingReader(std::errc failure)
{
    // Matches the file name alone, so "app.coffee" fails in whatever folder it lies, while other
    // files go to the real reader. As with a real failure, the error is set and no text is
    // returned.
    return [failure](const fs::path& path, std::error_code& error) -> std::optional<std::string> {
        if (path.filename() == "app.coffee") {
            error = std::make_error_code(failure);
            return std::nullopt;
        }
        return foundation::FileManager::readFile(path, error);
    };
}

} // namespace

TEST(ProgramFile, AProgramThatCannotBeReadIsNotWrittenOverUntilTheUserChoosesToStartEmpty)
{
    // make turns the program of a fresh project into the troublesome one, removing the existing
    // file first where a pipe or a link takes its place. The first two rows inject the error and
    // leave the file itself readable, so describe() can still compare its contents.
    struct Case {
        const char* name;
        std::function<void(const fs::path& program)> make;
        std::optional<std::errc> injected;
        const char* reason;
    } cases[] = {
        { "no permission", [](const fs::path& p) { writeText(p, "the user's program"); }, std::errc::permission_denied, "Permission denied" },
        { "I/O error", [](const fs::path& p) { writeText(p, "the user's program"); }, std::errc::io_error, "Input/output error" },
        { "named pipe", [](const fs::path& p) { fs::remove(p), ::mkfifo(p.c_str(), 0600); }, std::nullopt, "it is a named pipe, not a file" },
        { "link to nothing", [](const fs::path& p) { fs::remove(p), fs::create_symlink("gone.coffee", p); }, std::nullopt, "it is a symbolic link to \u201cgone.coffee\u201d, which does not exist" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "P.vorlen");
        const fs::path program = project / "app.coffee";
        c.make(program);
        const std::string original = describe(program);
        // The slash in "I/O error" makes this path two levels deep in that row: a folder "Other I"
        // with "O error.vorlen" inside.
        const fs::path other = makeProject(scratch / ("Other " + std::string(c.name) + ".vorlen"));
        writeText(other / "app.coffee", "the other project");

        TestDocument document;
        // Set before opening, since readFromURL already reads the program.
        if (c.injected)
            document->programFileReader = failingReader(*c.injected);
        // This answer holds for every later question until it is changed below.
        document.window->sheetAnswer = NRDocument::kKeepProgramFileButton;
        // Opening succeeds even though the program cannot be read: the editor stays empty and the
        // document remembers the problem.
        ASSERT_TRUE(document->readFromURL(project));

        ASSERT_EQ(document.window->sheets.size(), 1u);
        EXPECT_EQ(document.window->sheets[0].message, "\u201capp.coffee\u201d could not be read.");
        EXPECT_NE(document.window->sheets[0].informativeText.find(program.string()), std::string::npos);
        EXPECT_NE(document.window->sheets[0].informativeText.find(c.reason), std::string::npos) << document.window->sheets[0].informativeText;
        EXPECT_EQ(document.window->sheets[0].buttons.at(NRDocument::kReplaceProgramFileButton), "Start With an Empty Program");
        EXPECT_EQ(document.editor->utf8(), "");
        ASSERT_TRUE(document->programFileProblem());

        // Every way of saving asks again; keeping the file writes nothing anywhere.
        document.editor->type("typed while it could not be read");
        document->noteEdited();
        document->saveDocument();
        // Starts without a value, so the check tells a delegate called with false from one that
        // was not called at all.
        std::optional<bool> closingSave;
        document->saveDocumentWithDelegate([&](bool saved) { closingSave = saved; });
        EXPECT_EQ(closingSave, false);
        // Save As is pointed first at another project and then at the document's own folder; both
        // hold a program that the save would replace.
        document.window->panelAnswers.push_back(other);
        document->saveDocumentAs();
        document.window->panelAnswers.push_back(project);
        document->saveDocumentAs();
        // One question at opening, then one each from saveDocument, saveDocumentWithDelegate and
        // the two calls of saveDocumentAs: 1 + 4 = 5.
        EXPECT_EQ(document.window->sheets.size(), 5u);
        EXPECT_TRUE(document.window->panels.empty());
        EXPECT_EQ(describe(program), original);
        EXPECT_EQ(readText(other / "app.coffee"), "the other project");
        // Keeping the file leaves the typed text unsaved, so the document must still count as
        // edited, and the saving state must be over so that a later save can run.
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_FALSE(document->isSaving());

        // Choosing to start with an empty program lets the save replace it.
        document.window->sheetAnswer = NRDocument::kReplaceProgramFileButton;
        // An injected reader still fails at this point, so it is the user's agreement that clears
        // the problem and not a successful read.
        document->saveDocument();
        EXPECT_FALSE(document->programFileProblem());
        // The pipe and the dangling link become regular files too. Writing through the link would
        // have created "gone.coffee" and left "link to" as the description.
        EXPECT_EQ(describe(program), "file: typed while it could not be read");
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

TEST(ProgramFile, AgreeingAtOpenLetsTheFirstSaveWrite)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    fs::remove(project / "app.coffee");
    ASSERT_EQ(::mkfifo((project / "app.coffee").c_str(), 0600), 0);
    TestDocument document;
    document.window->sheetAnswer = NRDocument::kReplaceProgramFileButton;
    ASSERT_TRUE(document->readFromURL(project));
    EXPECT_EQ(document.window->sheets.size(), 1u);
    EXPECT_FALSE(document->programFileProblem());
    document.editor->type("fresh");
    document->saveDocument();
    // The count stays at 1: the agreement given at opening covers this save, and no second
    // question is asked.
    EXPECT_EQ(document.window->sheets.size(), 1u);
    EXPECT_EQ(describe(project / "app.coffee"), "file: fresh");
}

TEST(ProgramFile, AProgramThatBecomesReadableWhileOpenIsTakenAndMayBeSaved)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    writeText(project / "app.coffee", "back again");
    TestDocument document;
    // The file on disk is sound all along; only the reader makes it look unreadable, and
    // exchanging the reader below is what brings it back.
    document->programFileReader = failingReader(std::errc::io_error);
    document.window->sheetAnswer = NRDocument::kKeepProgramFileButton;
    ASSERT_TRUE(document->readFromURL(project));
    ASSERT_TRUE(document->programFileProblem());

    document->programFileReader = [](const fs::path& path, std::error_code& error) { return foundation::FileManager::readFile(path, error); };
    document->reloadDocumentFromFileChange();
    EXPECT_EQ(document.editor->utf8(), "back again");
    EXPECT_FALSE(document->programFileProblem());
    document.editor->type("edited");
    // The answer is still to keep the file, so a problem left over from opening would make this
    // save write nothing.
    document->saveDocument();
    EXPECT_EQ(readText(project / "app.coffee"), "edited");
}

TEST(ProgramFile, AProgramThatIsNotUtf8WarnsAtOpenAndIsRewrittenOnlyOnceTheUserAgrees)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    const std::string bytes = "name = 'caf\xe9'\n"; // Latin-1, not UTF-8
    writeText(project / "app.coffee", bytes);
    TestDocument document;
    document.window->sheetAnswer = NRDocument::kKeepProgramFileButton;
    ASSERT_TRUE(document->readFromURL(project));

    ASSERT_EQ(document.window->sheets.size(), 1u);
    EXPECT_EQ(document.window->sheets[0].message, "\u201capp.coffee\u201d is not valid UTF-8.");
    EXPECT_NE(document.window->sheets[0].informativeText.find((project / "app.coffee").string()), std::string::npos);
    // The byte E9 is not valid UTF-8 here and appears as U+FFFD. From this text the original byte
    // cannot be recovered, so a save would lose it.
    EXPECT_EQ(document.editor->utf8(), "name = 'caf\uFFFD'\n");

    document->saveDocument();
    document.window->panelAnswers.push_back(project);
    document->saveDocumentAs();
    // Neither the plain save nor Save As onto the same folder may write while the answer is to
    // keep the file, so the bytes must match exactly.
    EXPECT_EQ(readText(project / "app.coffee"), bytes);

    document.window->sheetAnswer = NRDocument::kReplaceProgramFileButton;
    document->saveDocument();
    // Agreeing writes the editor's text: the replacement character goes into the file as three
    // UTF-8 bytes, and E9 is gone.
    EXPECT_EQ(readText(project / "app.coffee"), "name = 'caf\uFFFD'\n");
    EXPECT_FALSE(document->programFileProblem());

    // A program that is UTF-8 (with a NUL byte and a character outside the first plane) opens
    // without a word.
    writeText(project / "app.coffee", "a = '\xc3\xa9 \xf0\x9f\x99\x82'\0\n"s);
    // A new document starts with no sheets recorded, so the check covers this opening alone.
    TestDocument quiet;
    ASSERT_TRUE(quiet->readFromURL(project));
    EXPECT_TRUE(quiet.window->sheets.empty());
    EXPECT_FALSE(quiet->programFileProblem());
}

TEST(ProgramFile, ALinkToAReadableProgramIsEditedThroughTheLink)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    writeText(scratch / "shared" / "real.coffee", "shared program\n");
    fs::remove(project / "app.coffee");
    // A relative target is resolved from the folder that holds the link, so this leads out of the
    // project into the scratch folder.
    fs::create_symlink("../shared/real.coffee", project / "app.coffee");

    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    EXPECT_TRUE(document.window->sheets.empty());
    EXPECT_EQ(document.editor->utf8(), "shared program\n");
    document.editor->type("edited through the link\n");
    document->saveDocument();
    // Renaming a new file over the path would turn the link into a regular file. Together the two
    // checks show that the link is kept and that its target has the new text.
    EXPECT_EQ(describe(project / "app.coffee"), "link to ../shared/real.coffee");
    EXPECT_EQ(readText(scratch / "shared" / "real.coffee"), "edited through the link\n");
}

namespace {

// Used as both user and group id, for the ownership of the files as well as for the child process,
// so the two match.
constexpr uid_t kNobody = 65534;
// Tells the child process which project to open; without it the disabled test fails at once.
constexpr const char* kUnreadableProjectVariable = "VORLEN_UNREADABLE_PROJECT";

// Opens a project whose "app.coffee" and "vorlen/config.json" have mode 000 and tries every way of
// saving, keeping the file each time it is asked. Runs as a user the mode stops.
void openAndTrySavingOverUnreadableFiles(const fs::path& project, const fs::path& other)
{
    struct stat before {};
    // stat needs search permission on the folders but none on the file, so it works on a file of
    // mode 000.
    ASSERT_EQ(::stat((project / "app.coffee").c_str(), &before), 0);
    TestDocument document;
    document.window->sheetAnswer = NRDocument::kKeepProgramFileButton;
    ASSERT_TRUE(document->readFromURL(project));
    ASSERT_EQ(document.window->sheets.size(), 1u);
    EXPECT_NE(document.window->sheets[0].informativeText.find("Permission denied"), std::string::npos) << document.window->sheets[0].informativeText;

    document.editor->type("typed");
    document->noteEdited();
    // Changes a setting, so that the saves have something new for the unreadable config.json as
    // well.
    document->config().setValue(DeviceScale, 2);
    document->saveDocument();
    document->saveDocumentWithDelegate(nullptr);
    document.window->panelAnswers.push_back(other);
    document->saveDocumentAs();
    document.window->panelAnswers.push_back(project);
    document->saveDocumentAs();
    document->saveConfig();

    struct stat after {};
    ASSERT_EQ(::stat((project / "app.coffee").c_str(), &after), 0);
    // This user cannot read the file to compare its contents, so the inode number is compared.
    // Renaming a new file over the old one needs rights on the folder only and would succeed
    // despite mode 000, but it would leave another inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The mask removes the file type and keeps the permission, set-id and sticky bits; 0 means
    // that the mode is still 000.
    EXPECT_EQ(after.st_mode & 07777, 0u);
    EXPECT_EQ(::stat((project / "vorlen" / "config.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0u);
    EXPECT_EQ(readText(other / "app.coffee"), "the other project");
}

// Runs `test` of this program in a child process as "nobody", for what the superuser's rights
// would let through. Answers the child's exit status.
int runAsNobody(const std::string& test, const fs::path& project)
{
    // The link names the running test program itself, whatever the working directory is or however
    // it was started.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + test;
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kUnreadableProjectVariable, project.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // The filter picks the one test, and the extra flag is needed because tests with a
        // DISABLED_ name are otherwise skipped.
        const char* argv[] = { exe.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr };
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. If a step or the exec fails, the child leaves with 127, which the caller sees as
        // a failure.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            ::execv(exe.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    // waitpid can be interrupted by a signal before the child has ended; only that case is tried
    // again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal gives 128 plus the signal's number, for example 134 for SIGABRT
    // (6), so a crash is not taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// The part that runs as "nobody"; disabled, so that a normal run never picks it up.
TEST(ProgramFileAsUser, DISABLED_OpensAndSavesAsNobody)
{
    const char* project = std::getenv(kUnreadableProjectVariable);
    if (!project)
        GTEST_FAIL() << "runs only as the child of AModeZeroProgramAndSettingsFileAreNeverWrittenOver";
    // Only the project is passed to the child. The other one is found beside it, so its name has
    // to match the one the parent test creates.
    openAndTrySavingOverUnreadableFiles(project, fs::path(project).parent_path() / "Other.vorlen");
}

TEST(ProgramFileAsUser, AModeZeroProgramAndSettingsFileAreNeverWrittenOver)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "P.vorlen");
    const fs::path other = makeProject(scratch / "Other.vorlen");
    writeText(project / "app.coffee", "the user's program");
    writeText(project / "vorlen" / "config.json", "{\"mine\": 1}");
    writeText(other / "app.coffee", "the other project");
    // The permissions are taken away after the contents are written, as an ordinary user could not
    // write them afterwards.
    fs::permissions(project / "app.coffee", fs::perms::none);
    fs::permissions(project / "vorlen" / "config.json", fs::perms::none);

    if (::getuid() != 0) {
        openAndTrySavingOverUnreadableFiles(project, other);
    } else {
        // Mode 000 does not stop the superuser: the projects are given to "nobody", who opens
        // them in a child process.
        fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& folder : { project, other }) {
            // lchown changes a link itself and not its target. The folders are handed over too, so
            // the child has the right to create and rename files in them and is held back only by
            // the document's own care.
            ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
                ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        // A failed check in the child makes its test program exit with a non-zero status, so 0
        // means that its checks passed.
        EXPECT_EQ(runAsNobody("ProgramFileAsUser.DISABLED_OpensAndSavesAsNobody", project), 0);
    }
    // Gives the owner access again before the contents are read back.
    fs::permissions(project / "app.coffee", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(project / "vorlen" / "config.json", fs::perms::owner_read | fs::perms::owner_write);
    // The child could check only inode and mode; here the contents themselves are compared.
    if (::getuid() == 0) {
        EXPECT_EQ(readText(project / "app.coffee"), "the user's program");
        EXPECT_EQ(readText(project / "vorlen" / "config.json"), "{\"mine\": 1}");
    }
}
