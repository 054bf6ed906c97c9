// The document controller's recent documents on the desktop's list of recently used files: only
// this application's project folders, newest first, and a project noted now comes first.

#include "WelcomeTestTools.h"

#include "platform/host/gtk/RecentDocuments.h"
#include "support/LogRecorder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

using host::gtk::RecentDocuments;

namespace {

std::string bookmark(const std::string& path, const std::string& application, const std::string& stamp)
{
    return "<bookmark href=\"file://" + path + "\" added=\"" + stamp + "\" modified=\"" + stamp + "\" visited=\"" + stamp + "\">"
        "<info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"inode/directory\"/><bookmark:applications>"
        "<bookmark:application name=\"" + application + "\" exec=\"&apos;x %u&apos;\" modified=\"" + stamp + "\" count=\"1\"/>"
        "</bookmark:applications></metadata></info></bookmark>\n";
}

} // namespace

TEST(RecentDocuments, OnlyThisApplicationsProjectFoldersNewestFirst)
{
    welcome::testing::TemporaryFolder folder;
    std::string base = folder.path().string();
    std::filesystem::path list = folder.path() / "recently-used.xbel";
    std::ofstream(list) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        << bookmark(base + "/old.vorlen", "Vorlen Davuve", "2020-01-01T00:00:00Z")
                        << bookmark(base + "/new.vorlen", "Vorlen Davuve", "2024-01-01T00:00:00Z")
                        << bookmark(base + "/gone.vorlen", "Vorlen Davuve", "2022-01-01T00:00:00Z")
                        << bookmark(base + "/other.vorlen", "Another Program", "2025-01-01T00:00:00Z")
                        << bookmark(base + "/notes.txt", "Vorlen Davuve", "2025-01-01T00:00:00Z") << "</xbel>\n";
    RecentDocuments::useListFile(list);
    // Folders that no longer exist stay listed: opening them says why they cannot be opened.
    EXPECT_EQ(RecentDocuments::recentDocumentURLs(),
              (std::vector<std::filesystem::path> { base + "/new.vorlen", base + "/gone.vorlen", base + "/old.vorlen" }));

    setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr)) {
        RecentDocuments::useListFile({});
        GTEST_SKIP() << "noting a document needs GTK with a display";
    }
    RecentDocuments::noteDocument(folder.path() / "fresh.vorlen");
    RecentDocuments::noteDocument(folder.path() / "readme.md"); // not a project: not noted
    auto recents = RecentDocuments::recentDocumentURLs();
    ASSERT_EQ(recents.size(), 4u);
    EXPECT_EQ(recents.front(), folder.path() / "fresh.vorlen");
    // The list file is written from the main loop.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        std::ifstream file(list);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.find("fresh.vorlen") != std::string::npos;
    }, std::chrono::seconds(10)));
    RecentDocuments::useListFile({});
}

// A named pipe in place of the list is skipped with a log line, never waited on (GTK's reader would
// wait for a writer, holding the application as its menu bar is built); once a regular list is
// there, it is read.
TEST(RecentDocuments, AListThatIsANamedPipeIsSkippedUntilAFileIsThere)
{
    welcome::testing::TemporaryFolder folder;
    const std::filesystem::path list = folder.path() / "recently-used.xbel";
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    RecentDocuments::useListFile(list);
    {
        testsupport::LogRecorder log("FileManager");
        auto recents = std::async(std::launch::async, [] { return RecentDocuments::recentDocumentURLs(); });
        if (recents.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "waited 60 s: the list is read from the named pipe";
            int writer = ::open(list.c_str(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(recents.get(), std::vector<std::filesystem::path> {});
        EXPECT_EQ(log.messages(), std::vector<std::string> { "Skipped " + list.string() + ": it is a named pipe, not a regular file" });
    }

    std::filesystem::remove(list);
    std::ofstream(list) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        << bookmark(folder.path().string() + "/kept.vorlen", "Vorlen Davuve", "2024-01-01T00:00:00Z") << "</xbel>\n";
    EXPECT_EQ(RecentDocuments::recentDocumentURLs(), std::vector<std::filesystem::path> { folder.path() / "kept.vorlen" });
    RecentDocuments::useListFile({});
}
