/*
 * Monitor events go through entryChanged, which filters them and hands the rest to one debounced
 * call, so the owner's callback runs after a burst and not during it.
 */
#include "app/document/ProgramFileWatcher.h"

namespace app {

ProgramFileWatcher::ProgramFileWatcher(std::function<bool()> isWriting, std::function<void()> changed)
    : m_isWriting(std::move(isWriting))
    , m_changed(std::move(changed))
{
}

void ProgramFileWatcher::watch(const Path& folder)
{
    m_monitor.reset();
    foundation::ObjectHandle<ProgramFileWatcher> alive = m_lifetime.handle(this);
    m_monitor = foundation::FileMonitor::watchFolder(folder, [alive](const Path& entry) {
        if (auto watcher = alive.lock())
            watcher->entryChanged(entry);
    });
}

void ProgramFileWatcher::stop()
{
    m_debouncer.cancelDebounce(kSelector);
    m_monitor.reset();
}

void ProgramFileWatcher::entryChanged(const Path& entry)
{
    const std::string name = entry.filename().string();
    // The writing test is made when the event arrives, not when the delayed call runs. An event
    // for "config.json" ends here and leaves a waiting call untouched.
    if ((m_isWriting && m_isWriting()) || (name != "app.coffee" && name != "index.html"))
        return;
    m_debouncer.debounce(kSelector, dispatch::Seconds(kDelay), [this] {
        if (m_changed)
            m_changed();
    });
}

} // namespace app
