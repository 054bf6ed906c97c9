// Taking in the changes that other programs make to the project's "app.coffee": the editor gets the
// new text, and the preview and the mirroring pages reload.

#include "app/document/NRDocument.h"


namespace app {

namespace fs = std::filesystem;

void NRDocument::setupFileListener()
{
    if (isSaved())
        m_fileWatcher.watch(projectPath());
    else
        m_fileWatcher.stop();
}

void NRDocument::reloadDocumentFromFileChange()
{
    if (m_saving.isSaving() || !codeEditViewController)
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
