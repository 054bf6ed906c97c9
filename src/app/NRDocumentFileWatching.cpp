// Applying changes that other programs make to the project's "app.coffee".

#include "app/NRDocument.h"

#include "platform/foundation/FileManager.h"

namespace app {

namespace fs = std::filesystem;

void NRDocument::setupFileListener()
{
    m_fileSystemEvents.reset();
    if (!isSaved())
        return;
    // The folder is watched rather than the files, so that a program that saves by writing a new
    // file and renaming it over "app.coffee" is seen as well.
    std::weak_ptr<NRDocument*> alive = m_lifetime;
    m_fileSystemEvents = foundation::FileMonitor::watchFolder(projectPath(), [alive](const fs::path& entry) {
        if (auto document = alive.lock())
            (*document)->fileEntryChanged(entry);
    });
}

void NRDocument::fileEntryChanged(const Path& entry)
{
    const std::string name = entry.filename().string();
    if (m_isSaving || (name != "app.coffee" && name != "index.html"))
        return;
    // A burst of events within the delay of each other gives one reload.
    m_debouncer.debounce("reloadDocumentFromFileChange", dispatch::Seconds(kFileChangeDelay), [this] { reloadDocumentFromFileChange(); });
}

void NRDocument::reloadDocumentFromFileChange()
{
    if (m_isSaving || !codeEditViewController)
        return;
    std::optional<std::string> text = m_programFile.readChange(programPath());
    if (!text)
        return;
    const foundation::UString content = foundation::fromUtf8(*text);
    // The editor takes what the file now holds, so the project is clean again; the replacement's
    // own change notice finds the text equal to it.
    m_editedState.noteFileText(content);
    if (content == codeEditViewController->content()) {
        m_editedState.markClean();
        return;
    }
    codeEditViewController->replaceAllText(content);
    if (vorlenViewController)
        vorlenViewController->reload();
    if (server)
        server->eval("location.reload()");
}

} // namespace app
