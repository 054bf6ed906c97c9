#pragma once
// The document controller's list of recent documents, kept in the desktop's list of recently used
// files (GtkRecentManager, "recently-used.xbel"). That list holds every recent file of every
// program, so this one answers only the project folders (".vorlen") that this application noted
// there itself, newest first. While the list's file is no regular file (a named pipe put in its
// place), nothing is read or noted and a log line says so: GTK would wait on it for a writer.

#include <filesystem>
#include <string>
#include <vector>

namespace host::gtk {

class RecentDocuments {
public:
    // The application name the entries are registered under.
    static constexpr const char* kApplicationName = "Vorlen Davuve";

    // Notes that the project at `folder` was opened or saved just now. The list file is written
    // from the main loop shortly afterwards. Needs GTK initialised with a display; without one
    // nothing is noted.
    static void noteDocument(const std::filesystem::path& folder);
    // The project folders this application noted, most recent first; folders that no longer exist
    // are kept (opening them tells the user why it failed).
    static std::vector<std::filesystem::path> recentDocumentURLs();

    // Uses the list kept in `file` instead of the desktop's (for tests); empty: the desktop's again.
    static void useListFile(const std::filesystem::path& file);
};

} // namespace host::gtk
