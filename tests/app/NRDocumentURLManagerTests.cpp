// Opening "vorlen://" links against a real HTTP server on 127.0.0.1: archives land in a scratch
// Downloads folder under a free name, their project is copied beside the user's without links to
// elsewhere and opened; gists become the code of a new project once its editor exists.

#include "app/NRDocumentURLManager.h"

#include "DocumentFakes.h"
#include "LoopbackServer.h"
#include "support/LogRecorder.h"
#include "support/Waiting.h"

#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace apptest;
using app::NRDocumentURLManager;

namespace {

// Shows nothing and records what the manager asks for. Closes are counted rather than flagged, so
// that a window closed twice is noticed.
struct FakeLinkWindow : app::DocumentURLManagerWindow {
    std::vector<std::string> shownLinks;
    std::function<void()> cancelButton;
    std::vector<app::AlertContent> alerts;
    std::vector<double> progress;
    int closes = 0;
    void show(const std::string& link, std::function<void()> cancel) override
    {
        shownLinks.push_back(link);
        // Kept so that a test can press Cancel whenever it likes, even after the manager has
        // finished.
        cancelButton = std::move(cancel);
    }
    void showIndeterminateProgress() override {}
    void showProgress(double fraction) override { progress.push_back(fraction); }
    void close() override { ++closes; }
    void runAlert(const app::AlertContent& alert) override { alerts.push_back(alert); }
};

// Opens projects as the document controller would; a new project's editor comes into being a
// little later, as a real window's set-up makes it.
struct FakeOpener : app::DocumentOpener {
    std::vector<fs::path> opened;
    std::vector<std::shared_ptr<FakeEditor>> untitled;
    void openDocumentWithContentsOfURL(const fs::path& project) override { opened.push_back(project); }
    void openUntitledDocument(std::function<void(app::DocumentEditorPane&)> editorReady) override
    {
        // Two nested turns of the main queue separate the request from the editor. A manager that
        // put its code in right after asking would find no editor yet, which is the mistake this
        // delay brings out.
        dispatch::mainQueue().async([this, editorReady] {
            dispatch::mainQueue().async([this, editorReady] {
                auto editor = std::make_shared<FakeEditor>();
                // Gives the editor some text beforehand, so a test can tell code that replaces the
                // template from code that is added to it.
                editor->type("# the template's code\n");
                // Stored before the callback, which keeps the editor alive after this block. Both
                // happen in the same block, so a test that waits for an entry here also finds
                // editorReady already called.
                untitled.push_back(editor);
                editorReady(*editor);
            });
        });
    }
};

// A manager wired to fakes, a local server and scratch folders. The manager is declared last and
// so destroyed first, while the server and the folders it works with still exist; the scratch
// folder goes last.
struct LinkFixture {
    ScratchFolder scratch;
    fs::path served = scratch / "served";
    fs::path downloads = scratch / "Downloads";
    fs::path temporary = scratch / "tmp";
    std::shared_ptr<FakeLinkWindow> window = std::make_shared<FakeLinkWindow>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<NRDocumentURLManager> manager;

    LinkFixture()
    {
        fs::create_directories(served);
        fs::create_directories(downloads);
        fs::create_directories(temporary);
        // Created once its folder exists, because it serves files from there. A file written to
        // that folder later can be fetched through link().
        server = std::make_unique<LoopbackServer>(served);
        manager = std::make_unique<NRDocumentURLManager>(window, opener);
        // Both folders are redirected before a link is opened, so archives and unpacked files stay
        // in the scratch folder instead of the real Downloads.
        manager->downloadsFolder = downloads;
        manager->temporaryFolder = temporary;
        // The host decides whether a link counts as a gist, while the address below decides where
        // its text is fetched. That is how a made-up host name can be served from 127.0.0.1.
        manager->gist.host = "gist.vorlen.test";
        manager->gist.rawContentURL = server->url() + "/";
    }
    std::string link(const std::string& path) const { return "vorlen://" + server->hostAndPort() + "/" + path; }
    // True means that the manager finished, not that it succeeded: a failed download finishes too.
    // Callers look at the alerts and the opened projects to tell the two apart.
    bool open(const std::string& link)
    {
        manager->openUrl(link);
        return dispatch::runMainLoopUntil([&] { return manager->isFinished(); }, 60s);
    }
};

TEST(NRDocumentURLManager, LinksAreClassifiedByTheirWebAddress)
{
    // Classifying works on the text of the address alone, so a manager without a window or an
    // opener is enough.
    NRDocumentURLManager manager(nullptr, nullptr);
    manager.gist.host = "gist.github.com";
    struct Case {
        std::string link;
        std::string address;
        NRDocumentURLManager::LinkKind kind;
    } cases[] = {
        { "vorlen://example.com/demo.zip", "http://example.com/demo.zip", NRDocumentURLManager::LinkKind::Zip },
        { "vorlen://example.com/demo.ZIP", "http://example.com/demo.ZIP", NRDocumentURLManager::LinkKind::Other },
        { "vorlen://gist.github.com/koen/0123456789", "http://gist.github.com/koen/0123456789", NRDocumentURLManager::LinkKind::Gist },
        { "vorlen://gist.github.com/koen/demo.ZIP", "http://gist.github.com/koen/demo.ZIP", NRDocumentURLManager::LinkKind::Gist },
        { "vorlen://x.org/a?u=vorlen://b.zip", "http://x.org/a?u=http://b.zip", NRDocumentURLManager::LinkKind::Zip },
        { "vorlen://example.com/project", "http://example.com/project", NRDocumentURLManager::LinkKind::Other },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NRDocumentURLManager::webAddressForLink(c.link), c.address) << c.link;
        // classify expects the web address and not the link, so the link is converted first.
        EXPECT_EQ(manager.classify(NRDocumentURLManager::webAddressForLink(c.link)), c.kind) << c.link;
    }
}

TEST(NRDocumentURLManager, ArchiveNamesAndGistReferencesComeFromThePath)
{
    // The name is the last path part after percent-decoding, without query or fragment. Decoding
    // can bring out characters that a file name must not hold: "a%2F..%2F..%2Fetc.zip" is one part
    // until it decodes to "a/../../etc.zip". Such names, "..", a zero byte and an empty path fall
    // back to "download.zip", so the archive cannot land outside Downloads.
    struct Name {
        std::string address;
        std::string file;
    } names[] = {
        { "http://h/demo.zip", "demo.zip" },
        { "http://h/a/b/demo%20project.zip", "demo project.zip" },
        { "http://h/a%2F..%2F..%2Fetc.zip", "download.zip" },
        { "http://h/%2E%2E", "download.zip" },
        { "http://h/%00.zip", "download.zip" },
        { "http://h/", "download.zip" },
        { "http://h", "download.zip" },
        { "http://h/x.zip?name=y.zip#z", "x.zip" },
    };
    for (const auto& n : names)
        EXPECT_EQ(app::archiveFileName(n.address), n.file) << n.address;

    // User and id are the last two path parts; a trailing slash and a query are ignored. An id of
    // ten characters passes and one of nine does not, and an id without a user gives no reference.
    struct Gist {
        std::string address;
        std::optional<std::pair<std::string, std::string>> reference;
    } gists[] = {
        { "http://gist.github.com/koen/0123456789", std::make_pair("koen", "0123456789") },
        { "http://gist.github.com/koen/0123456789/", std::make_pair("koen", "0123456789") },
        { "http://gist.github.com/a/koen/0123456789?x=1", std::make_pair("koen", "0123456789") },
        { "http://gist.github.com/koen/012345678", std::nullopt },
        { "http://gist.github.com/0123456789", std::nullopt },
        { "gist.github.com", std::nullopt },
    };
    for (const auto& g : gists) {
        auto reference = app::gistReference(g.address);
        // Fatal on a mismatch, because the expected pair is read below whenever a reference was
        // found.
        ASSERT_EQ(reference.has_value(), g.reference.has_value()) << g.address;
        if (reference) {
            EXPECT_EQ(reference->user, g.reference->first);
            EXPECT_EQ(reference->id, g.reference->second);
        }
    }
}

TEST(NRDocumentURLManager, AZipLinkOpensACopyBesideTheUsersProjectAndKeepsTheUsersFiles)
{
    LinkFixture fixture;
    // An entry whose name ends in a slash is a folder and carries no content.
    ASSERT_TRUE(makeZip(fixture.served / "demo.zip", { { "demo.vorlen/app.coffee", "layer = new Layer\n" },
                                                       { "demo.vorlen/images/", "" },
                                                       { "demo.vorlen/images/a.png", "png" } }));
    // The user's own project and archive of the same names.
    writeText(fixture.downloads / "demo.vorlen" / "app.coffee", "mine\n");
    // Deliberately not a real zip: were the manager to unpack this file instead of its own
    // download, the test would fail.
    writeText(fixture.downloads / "demo.zip", "the user's own archive");
    const std::string archiveDigest = sha256OfFile(fixture.downloads / "demo.zip");

    ASSERT_TRUE(fixture.open(fixture.link("demo.zip")));

    // The message is evaluated only when the check fails, which is when there is an alert, so
    // front() is not called on an empty list.
    EXPECT_TRUE(fixture.window->alerts.empty()) << fixture.window->alerts.front().informativeText;
    ASSERT_EQ(fixture.opener->opened.size(), 1u);
    // The free name puts the number before the extension. The archive gets the same treatment
    // below, as "demo (1).zip", and the user's two files keep their contents.
    EXPECT_EQ(fixture.opener->opened[0], fixture.downloads / "demo (1).vorlen");
    EXPECT_EQ(readText(fixture.downloads / "demo (1).vorlen" / "app.coffee"), "layer = new Layer\n");
    EXPECT_EQ(readText(fixture.downloads / "demo (1).vorlen" / "images" / "a.png"), "png");
    EXPECT_EQ(readText(fixture.downloads / "demo.vorlen" / "app.coffee"), "mine\n");
    EXPECT_EQ(sha256OfFile(fixture.downloads / "demo.zip"), archiveDigest);
    // Compared with the served file by digest, which shows that the download is complete and byte
    // for byte the same.
    EXPECT_EQ(sha256OfFile(fixture.downloads / "demo (1).zip"), sha256OfFile(fixture.served / "demo.zip"));
    EXPECT_EQ(fixture.window->shownLinks, std::vector<std::string> { fixture.link("demo.zip") });
    ASSERT_FALSE(fixture.window->progress.empty());
    EXPECT_DOUBLE_EQ(fixture.window->progress.back(), 1.0);
    EXPECT_EQ(fixture.window->closes, 1);
    // No staging folder is left among the user's files.
    for (const auto& entry : fs::directory_iterator(fixture.downloads))
        EXPECT_NE(entry.path().filename().string().rfind(".vorlen-incoming", 0), 0u) << entry.path();
}

TEST(NRDocumentURLManager, LinksInsideAnArchiveAreNotCopied)
{
    LinkFixture fixture;
    // A third value in an entry makes it a symbolic link to that target. One link points at a file
    // and one at a folder, and the second sits inside a subfolder, so the copy has to look for
    // links below the top level as well.
    ASSERT_TRUE(makeZip(fixture.served / "linked.zip", { { "demo.vorlen/app.coffee", "x = 1\n" },
                                                         { "demo.vorlen/passwd", "", "/etc/passwd" },
                                                         { "demo.vorlen/modules/", "" },
                                                         { "demo.vorlen/modules/etc", "", "/etc" } }));
    ASSERT_TRUE(fixture.open(fixture.link("linked.zip")));

    ASSERT_EQ(fixture.opener->opened.size(), 1u);
    const fs::path project = fixture.opener->opened[0];
    EXPECT_EQ(readText(project / "app.coffee"), "x = 1\n");
    // symlink_status looks at the link itself, whereas a plain exists would follow it and miss a
    // copied link whose target is absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(project / "passwd")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(project / "modules" / "etc")));
    // Dropping a link does not drop the folder that held it.
    EXPECT_TRUE(fs::is_directory(project / "modules"));
}

TEST(NRDocumentURLManager, ArchivesThatYieldNoProjectAreTold)
{
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries; // empty: not a zip at all
        std::string message;
        std::string informativeStart;
        // The default is 2 to the power of 30, or 1,073,741,824 bytes, far above these archives;
        // the last row alone lowers it, to 5000.
        uint64_t maximumBytes = uint64_t(1) << 30;
    } cases[] = {
        { "none.zip", { { "readme.txt", "hello" }, { "folder/app.coffee", "x" } }, "Unzip Error", "The zip archive did not contain a vorlen project." },
        // A link named like a project is not a project, wherever it points.
        { "pointer.zip", { { "demo.vorlen", "", "/etc" } }, "Unzip Error", "The zip archive did not contain a vorlen project." },
        { "garbage.zip", {}, "Unzip Error", "The zip archive could not be unpacked" },
        // Stored, so the download (about 4,300 bytes) is under the limit; the files take whole
        // blocks on disk, which is over it.
        { "large.zip", { { "demo.vorlen/app.coffee", std::string(4096, 'x') } }, "Unzip Error", "The zip archive could not be unpacked: the archive unpacks to more than 5000 bytes", 5000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fixture;
        // Set before the link is opened, since the same limit governs the download and the
        // unpacked size.
        fixture.manager->unpacker.limits.maximumBytes = c.maximumBytes;
        if (c.entries.empty())
            writeText(fixture.served / c.name, "this is no archive");
        else
            ASSERT_TRUE(makeZip(fixture.served / c.name, c.entries));
        ASSERT_TRUE(fixture.open(fixture.link(c.name)));
        ASSERT_EQ(fixture.window->alerts.size(), 1u);
        EXPECT_EQ(fixture.window->alerts[0].message, c.message) << fixture.window->alerts[0].informativeText;
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with the expected words. What follows them may vary.
        EXPECT_EQ(fixture.window->alerts[0].informativeText.rfind(c.informativeStart, 0), 0u) << fixture.window->alerts[0].informativeText;
        EXPECT_TRUE(fixture.opener->opened.empty());
        // The window stays until the user cancels it.
        EXPECT_EQ(fixture.window->closes, 0);
        // The manager has already finished by now, yet its cancel callback must still work, as it
        // is the way to close the window after an error.
        fixture.window->cancelButton();
        EXPECT_EQ(fixture.window->closes, 1);
    }
}

// A refused archive leaves Downloads, one that unpacked stays there; the unpack folder never stays.
TEST(NRDocumentURLManager, OnlyArchivesThatUnpackedStayAndTheUnpackFolderGoes)
{
    // The kind is both the mode passed to the script and the name of the archive. The last column
    // separates two failures: an archive refused by the unpacker is removed from Downloads, while
    // "none" unpacked well, merely held no project, and stays.
    struct Case {
        std::string kind;
        std::string informativeStart; // empty: the project opens
        bool archiveKept;
    } cases[] = {
        { "lying", "The zip archive could not be unpacked: the entry demo.vorlen/images/huge.png expands more than 100 times", false },
        // Its entries declare 20 MB in an archive of kilobytes: refused before anything is written.
        { "partial", "The zip archive could not be unpacked: the archive expands more than 20 times its own size", false },
        { "names", "", true },
        { "none", "The zip archive did not contain a vorlen project.", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LinkFixture fixture;
        if (c.kind == "none") {
            ASSERT_TRUE(makeZip(fixture.served / "none.zip", { { "readme.txt", "hello" } }));
        } else {
            const std::string python = python3();
            const std::string script = std::string(TEST_SUPPORT_DIR) + "/hostile_zip.py";
            const std::string archive = (fixture.served / (c.kind + ".zip")).string();
            // The list must end with a null pointer. GLib asks for non-const strings here, hence
            // the cast.
            const gchar* argv[] = { python.c_str(), script.c_str(), c.kind.c_str(), archive.c_str(), nullptr };
            // The call blocks until the script has ended, so the archive is written before the
            // link to it is opened.
            ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        }
        ASSERT_TRUE(fixture.open(fixture.link(c.kind + ".zip")));
        if (c.informativeStart.empty()) {
            EXPECT_TRUE(fixture.window->alerts.empty());
            ASSERT_EQ(fixture.opener->opened.size(), 1u);
            EXPECT_EQ(readText(fixture.opener->opened[0] / "kept.txt"), "kept");
        } else {
            ASSERT_EQ(fixture.window->alerts.size(), 1u);
            EXPECT_EQ(fixture.window->alerts[0].informativeText.rfind(c.informativeStart, 0), 0u) << fixture.window->alerts[0].informativeText;
            EXPECT_TRUE(fixture.opener->opened.empty());
        }
        EXPECT_EQ(fs::exists(fixture.downloads / (c.kind + ".zip")), c.archiveKept);
        // Checked for each kind, because the temporary folder has to be emptied after success and
        // refusal alike.
        EXPECT_TRUE(fs::is_empty(fixture.temporary));
    }
}

TEST(NRDocumentURLManager, ADownloadStopsAtTheByteLimitWhateverLengthTheServerAnnounces)
{
    LinkFixture fixture;
    // The file is 200,000 bytes against a limit of 100,000, so the download has to be cut off
    // partway. Its contents do not matter, as unpacking is not reached.
    writeText(fixture.served / "big.zip", std::string(200000, 'z'));
    fixture.manager->unpacker.limits.maximumBytes = 100000;
    ASSERT_TRUE(fixture.open(fixture.link("big.zip")));
    ASSERT_EQ(fixture.window->alerts.size(), 1u);
    EXPECT_EQ(fixture.window->alerts[0].message, "The download failed");
    EXPECT_NE(fixture.window->alerts[0].informativeText.find("larger than 100000 bytes"), std::string::npos)
        << fixture.window->alerts[0].informativeText;
    // The bytes that arrived before the limit are removed as well.
    EXPECT_TRUE(fs::is_empty(fixture.downloads));
}

TEST(NRDocumentURLManager, AFailedDownloadIsToldAndLeavesNoFileBehind)
{
    LinkFixture fixture;
    // Nothing by this name was written to the served folder, so the server answers 404, and that
    // number must reach the user.
    ASSERT_TRUE(fixture.open(fixture.link("missing.zip")));
    ASSERT_EQ(fixture.window->alerts.size(), 1u);
    EXPECT_NE(fixture.window->alerts[0].informativeText.find("404"), std::string::npos) << fixture.window->alerts[0].informativeText;
    EXPECT_TRUE(fixture.opener->opened.empty());
    // The body of an error answer must not be left behind as if it were the archive.
    EXPECT_TRUE(fs::is_empty(fixture.downloads));
}

TEST(NRDocumentURLManager, AGistFillsANewProjectOnceItsEditorExists)
{
    LinkFixture fixture;
    // The folders mirror the address the manager fetches: the raw content address, then user, id
    // and "raw". The "ü" takes two bytes in UTF-8 and shows that the text is not garbled on its
    // way to the editor.
    writeText(fixture.served / "koen" / "0123456789ab" / "raw", "circle = new Layer\n  borderRadius: 50 # ü\n");
    ASSERT_TRUE(fixture.open("vorlen://gist.vorlen.test/koen/0123456789ab"));
    // The manager may be finished before the opener has made its editor, two queue turns later, so
    // this needs its own wait.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !fixture.opener->untitled.empty(); }, 60s));

    EXPECT_TRUE(fixture.window->alerts.empty());
    EXPECT_EQ(fixture.window->closes, 1);
    ASSERT_EQ(fixture.opener->untitled.size(), 1u);
    // Equality with the gist's text also shows that the template's code is gone.
    EXPECT_EQ(fixture.opener->untitled[0]->utf8(), "circle = new Layer\n  borderRadius: 50 # ü\n");
    EXPECT_EQ(fixture.opener->untitled[0]->replacements, 1);
}

TEST(NRDocumentURLManager, GistLinksThatCannotBeFetchedAreTold)
{
    // Four ways to fail, told apart by the message: an id of nine characters, a missing user, a
    // well-formed gist that the server does not have, and a host that is neither the gist host nor
    // a zip link. The last one offers "Cancel" where the others offer "OK".
    struct Case {
        std::string link;
        std::string message;
        std::string button;
    } cases[] = {
        { "vorlen://gist.vorlen.test/koen/012345678", "Not a valid gist url", "OK" },
        { "vorlen://gist.vorlen.test/0123456789ab", "Not a valid gist url", "OK" },
        // Long enough, but the service has no such gist.
        { "vorlen://gist.vorlen.test/koen/0123456789", "Gist Error", "OK" },
        { "vorlen://elsewhere.test/koen/0123456789", "Link Error", "Cancel" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        LinkFixture fixture;
        // Has to exist before the link is opened, or the message logged during the fetch would be
        // missed.
        testsupport::LogRecorder log("NRDocumentURLManager");
        ASSERT_TRUE(fixture.open(c.link));
        ASSERT_EQ(fixture.window->alerts.size(), 1u);
        EXPECT_EQ(fixture.window->alerts[0].message, c.message);
        // A gist the service does not give is also told through the program's log.
        if (c.message == "Gist Error") {
            EXPECT_EQ(log.count("Error: "), 1u) << ::testing::PrintToString(log.messages());
        }
        EXPECT_EQ(fixture.window->alerts[0].buttons, std::vector<std::string> { c.button });
        if (c.message == "Not a valid gist url") {
            EXPECT_EQ(fixture.window->alerts[0].informativeText.rfind("This does not look like a valid gist url. It should be in the form of vorlen://gist.vorlen.test/user/", 0), 0u);
        }
        // Lets queued work run first, so that a project requested by mistake would have a chance
        // to appear before the check.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_TRUE(fixture.opener->untitled.empty());
        EXPECT_EQ(fixture.window->closes, 0);
    }
}

TEST(NRDocumentURLManager, ProgressShowsOnlyAboveATenth)
{
    auto window = std::make_shared<FakeLinkWindow>();
    NRDocumentURLManager manager(window, nullptr);
    for (float fraction : { -1.0f, 0.0f, 0.1f, 0.1001f, 0.5f, 1.0f })
        manager.updateProgress(fraction);
    // Of the six fractions, -1, 0 and 0.1 leave no trace, so the bound itself is excluded. The
    // type matters: 0.1f widened to double is slightly more than 0.1, so comparing it with the
    // double constant would let it through and give four entries.
    ASSERT_EQ(window->progress.size(), 3u);
    // The float was widened to double on its way to the window, so it is compared at float
    // precision. The last value, 1.0, is exact in both types.
    EXPECT_FLOAT_EQ(window->progress[0], 0.1001f);
    EXPECT_DOUBLE_EQ(window->progress[2], 1.0);
}

} // namespace

namespace {

TEST(NRDocumentURLManager, CancellingADownloadClosesTheWindowAndRemovesThePartialArchive)
{
    LinkFixture fixture;
    // Calls the manager directly because fixture.open would wait for the end, and this test has to
    // act while the download is still under way.
    fixture.manager->openUrl(fixture.link("stall/demo.zip"));
    const fs::path partial = fixture.downloads / "demo.zip";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        std::error_code error;
        // On failure file_size returns the largest possible value, which would pass the
        // comparison, so the error has to be checked too. Waiting for 1000 bytes makes sure that
        // there is a partial file to remove.
        return fs::file_size(partial, error) >= 1000 && !error;
    }, 60s));
    fixture.window->cancelButton();
    EXPECT_EQ(fixture.window->closes, 1);
    // The manager counts as finished as soon as Cancel returns. The partial file may go a little
    // later, which is why its removal is waited for and this is not.
    EXPECT_TRUE(fixture.manager->isFinished());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !fs::exists(partial); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(fixture.window->alerts.empty());
    EXPECT_TRUE(fixture.opener->opened.empty());
    // Checked again after the queue has been drained: the late end of the cancelled download must
    // not close the window a second time or raise an alert.
    EXPECT_EQ(fixture.window->closes, 1);
}

} // namespace

namespace {

TEST(LinkedProjectUnpacker, ACancelledUnpackCopiesNothingIntoTheDestination)
{
    ScratchFolder scratch;
    ASSERT_TRUE(makeZip(scratch / "demo.zip", { { "demo.vorlen/app.coffee", "x = 1\n" } }));
    fs::create_directories(scratch / "unpack");
    fs::create_directories(scratch / "Downloads");
    // Atomic because a cancel may come from another thread while the unpacker runs. Setting it
    // before the call makes the outcome certain, without having to hit the right moment.
    std::atomic<bool> cancelled { true };
    app::LinkedProjectUnpacker unpacker;
    app::UnpackResult result = unpacker.unpack(scratch / "demo.zip", scratch / "unpack", scratch / "Downloads", &cancelled);
    EXPECT_EQ(result.outcome, app::UnpackResult::Outcome::Cancelled);
    EXPECT_TRUE(fs::is_empty(scratch / "Downloads"));

    // The same unpacker and folders are used again, so this run also shows that the cancelled one
    // left nothing that gets in the way.
    cancelled = false;
    result = unpacker.unpack(scratch / "demo.zip", scratch / "unpack", scratch / "Downloads", &cancelled);
    EXPECT_EQ(result.outcome, app::UnpackResult::Outcome::Copied);
    // The plain name, without " (1)", confirms that no earlier "demo.vorlen" was there.
    EXPECT_EQ(result.project, scratch / "Downloads" / "demo.vorlen");
}

} // namespace

namespace {

TEST(LinkedProjectUnpacker, AnUnpackThatTakesTooLongIsStopped)
{
    ScratchFolder scratch;
    ASSERT_TRUE(makeZip(scratch / "demo.zip", { { "demo.vorlen/app.coffee", "x = 1\n" } }));
    fs::create_directories(scratch / "unpack");
    app::LinkedProjectUnpacker unpacker;
    // With no time allowed, even this tiny archive is over the limit, so the test needs neither a
    // slow archive nor a wait.
    unpacker.limits.timeLimit = std::chrono::milliseconds(0);
    app::UnpackResult result = unpacker.unpack(scratch / "demo.zip", scratch / "unpack", scratch / "Downloads");
    EXPECT_EQ(result.outcome, app::UnpackResult::Outcome::UnzipFailed);
    EXPECT_NE(result.detail.find("took too long"), std::string::npos) << result.detail;
    // The destination was not created by the test, so its absence shows that the unpacker stopped
    // before making it.
    EXPECT_FALSE(fs::exists(scratch / "Downloads"));
    // The unpack folder itself stays, as the caller made it, but whatever was put inside has to be
    // cleared after a time-out.
    EXPECT_TRUE(fs::is_empty(scratch / "unpack"));
}

} // namespace
