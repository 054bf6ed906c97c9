#pragma once
// What an importer row needs to know about its design application before it can offer an export:
// whether the application (or the program that exports for it) can run, its version, and which
// saved document it would export. Asking may take a while (it starts programs and reads files), so
// rows ask on a worker thread and never on the main thread.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace import {

struct DesignDocumentInfo {
    std::string name; // the file name, "Home.psd"
    std::string path; // the file's full path
};

struct DesignAppState {
    // The application runs, or its exporter can run.
    bool running = false;
    // The running application's short version; none when it has none to check (the check passes).
    std::optional<std::string> shortVersion;
    // The version installed, whether or not it runs (decides whether output scales are offered).
    std::optional<std::string> installedVersion;
    // The saved document the export would read; none when no saved document is open.
    std::optional<DesignDocumentInfo> frontDocument;
    // Why the front document could not be asked for, when asking failed.
    std::optional<std::string> documentError;
    // The interpreter that runs the export script.
    std::string interpreter;
};

class DesignAppProbe {
public:
    virtual ~DesignAppProbe() = default;
    // Called on a worker thread; must not touch views or main-thread state.
    virtual DesignAppState probe(const std::string& appIdentifier) = 0;
};

// A design application that cannot run on this system: always "not running".
class UnavailableDesignAppProbe : public DesignAppProbe {
public:
    DesignAppState probe(const std::string&) override { return {}; }
};

// The Photoshop row's "application" is our own exporter: it runs when an interpreter can import
// psd-tools, and its front document is the newest ".psd" file of the desktop's recently used
// files that still exists.
class PhotoshopExporterProbe : public DesignAppProbe {
public:
    // The interpreters tried in order: "python3" found on PATH, then /usr/bin/python3.
    static std::vector<std::string> defaultInterpreters();
    // The desktop's list of recently used files ("recently-used.xbel" in the user's data folder),
    // the file GTK's recent manager keeps.
    static std::filesystem::path defaultRecentFilesPath();

    PhotoshopExporterProbe() : PhotoshopExporterProbe(defaultInterpreters(), defaultRecentFilesPath()) {}
    PhotoshopExporterProbe(std::vector<std::string> interpreters, std::filesystem::path recentFiles)
        : m_interpreters(std::move(interpreters)), m_recentFiles(std::move(recentFiles)) {}

    DesignAppState probe(const std::string& appIdentifier) override;

    // The first interpreter that imports psd_tools, or none. Trying one takes a second of a core
    // (it starts Python and loads psd-tools with numpy and PIL), and the sheet asks on every
    // return to the application, also while an export runs: an interpreter found is kept while
    // it is there.
    std::optional<std::string> findInterpreter() const;
    // How many interpreters have been started to try them.
    int interpretersTried() const;
    // The newest ".psd" of the recent-files list that exists as a file.
    std::optional<DesignDocumentInfo> newestRecentDocument() const;

private:
    std::vector<std::string> m_interpreters;
    std::filesystem::path m_recentFiles;
    // Probes run on worker threads.
    mutable std::mutex m_mutex;
    mutable std::optional<std::string> m_found;
    mutable int m_tried = 0;
};

} // namespace import
