#pragma once
// Fetches the newest runtime library ("vorlen.js" and its map) from the build server into a
// project's "vorlen" folder, on a background queue while the window shows its progress sheet. A
// file that fails to arrive whole, or is not text, leaves the project's file as it was; a replaced
// file is kept beside it as "….old", "….old1", ...

#include "app/DocumentWindowServices.h"
#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class LibraryUpdate {
public:
    using Path = std::filesystem::path;

    // `window` is the document's slot, read at each use. `finished` runs on the main thread once
    // every file of an update has been tried, whether it arrived or not.
    LibraryUpdate(const std::shared_ptr<DocumentWindowServices>& window, std::function<void()> finished);
    LibraryUpdate(const LibraryUpdate&) = delete;
    LibraryUpdate& operator=(const LibraryUpdate&) = delete;

    // Fetches "SERVER/latest/FILE" for each library file into `vorlenFolder`.
    void start(const Path& vorlenFolder, const std::string& serverURL);
    void closeSheet();
    // Set while an update runs.
    bool isRunning() const { return m_running > 0; }

    // The template's path with "#{number}" removed when nothing is there, else with the first of
    // 1, 2, 3, ... that names nothing. None only when every number is taken.
    static std::optional<Path> pathForNonexistingFile(const std::string& pathTemplate);

private:
    const std::shared_ptr<DocumentWindowServices>& m_window;
    std::function<void()> m_finished;
    int m_running = 0;
    // Updates that end after this is gone tell nobody.
    foundation::Lifetime m_lifetime;
};

} // namespace app
