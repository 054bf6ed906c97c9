#pragma once
// Notices changes that other programs make to a saved project's "app.coffee" or "index.html". The
// folder is watched rather than the files, so that a program that saves by writing a new file and
// renaming it over the old one is seen as well. A burst of events within `kDelay` of each other
// gives one call, and events that come while the document itself writes are its own.

#include "platform/dispatch/ObjectDebounce.h"
#include "platform/foundation/FileMonitor.h"
#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace app {

class ProgramFileWatcher {
public:
    using Path = std::filesystem::path;
    static constexpr double kDelay = 0.05;

    // `isWriting`: whether the document is writing the project now. `changed`: runs on the main
    // loop once a burst of events has ended.
    ProgramFileWatcher(std::function<bool()> isWriting, std::function<void()> changed);
    ProgramFileWatcher(const ProgramFileWatcher&) = delete;
    ProgramFileWatcher& operator=(const ProgramFileWatcher&) = delete;

    // Watches `folder` instead of whatever was watched before; a call already waiting still comes.
    void watch(const Path& folder);
    // Stops watching and drops a call still waiting.
    void stop();
    bool isWatching() const { return m_monitor != nullptr; }
    // Whether an event still waits for its call: lets a test see an event examined (and perhaps
    // ignored) before it asserts.
    bool isPending() const { return m_debouncer.isPending(kSelector); }
    // An entry of the watched folder changed, as the monitor reports it.
    void entryChanged(const Path& entry);

private:
    static constexpr const char* kSelector = "reloadDocumentFromFileChange";

    std::function<bool()> m_isWriting;
    std::function<void()> m_changed;
    std::unique_ptr<foundation::FileMonitor> m_monitor;
    dispatch::Debouncer m_debouncer;
    // Monitor events that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace app
