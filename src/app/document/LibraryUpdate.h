#pragma once
// Fetches the newest runtime library ("vorlen.js" and its map) from the build server into a
// project's "vorlen" folder, on a background queue while the window shows its progress sheet. The
// files are one update: both must arrive whole and pass their checks (text, a script that
// compiles, a map that is a JSON object) before either replaces the project's, so a failed update
// leaves the project exactly as it was. A replaced file is kept beside the new one as "….old",
// "….old1", ...

#include "app/document/DocumentWindowServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class LibraryUpdate {
public:
    using Path = std::filesystem::path;
    // Why an update changed nothing, in words for the user; none when it put the new files in place.
    using Failure = std::optional<std::string>;

    // The build server's address, as the application's other service addresses are configured:
    // the user defaults' value, else the one of the resources' Info.json (empty there).
    static constexpr const char* kServerURLKey = "VorlenLibraryServerURL";
    static std::string configuredServerURL(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle);

    // The largest library file taken: far above any real runtime, and far below what the script
    // engine could hold.
    static constexpr size_t kMaximumFileSize = 32 * 1024 * 1024;

    // `window` is the document's slot, read at each use. `finished` runs on the main thread once
    // an update has ended, whether it put the files in place or not.
    LibraryUpdate(const std::shared_ptr<DocumentWindowServices>& window, std::function<void(const Failure&)> finished);
    LibraryUpdate(const LibraryUpdate&) = delete;
    LibraryUpdate& operator=(const LibraryUpdate&) = delete;

    // Fetches "SERVER/latest/FILE" for each library file into `vorlenFolder`. Answers false, and
    // starts nothing, while an update runs: two would replace the same files at once. An empty
    // `serverURL` shows no sheet and ends at once (on the next turn of the main queue) as a
    // failure.
    bool start(const Path& vorlenFolder, const std::string& serverURL);
    void closeSheet();
    // Set while an update runs.
    bool isRunning() const { return m_running; }

    // Why `body`, downloaded as the library file `file`, cannot be used; none when it can.
    static std::optional<std::string> problemWithLibraryFile(const std::string& file, const std::string& body);

    // The template's path with "#{number}" removed when nothing is there, else with the first of
    // 1, 2, 3, ... that names nothing. None only when every number is taken.
    static std::optional<Path> pathForNonexistingFile(const std::string& pathTemplate);

private:
    void end(const Failure& failure);

    const std::shared_ptr<DocumentWindowServices>& m_window;
    std::function<void(const Failure&)> m_finished;
    bool m_running = false;
    // Updates that end after this is gone tell nobody.
    foundation::Lifetime m_lifetime;
};

} // namespace app
