// Saving a project: in place, and through the save panel to another place.

#include "app/document/NRDocument.h"
#include "platform/foundation/Workspace.h"

#include "engine/NotificationName.h"
#include "platform/foundation/NotificationCenter.h"


namespace app {

namespace fs = std::filesystem;
void NRDocument::saveDocument() { saveDocumentWithSheet(!isSaved(), nullptr); }

void NRDocument::saveDocumentAs() { saveDocumentWithSheet(true, nullptr); }

void NRDocument::saveDocumentWithDelegate(std::function<void(bool saved)> didSave)
{
    if (m_programFile.problem()) {
        // The save may end in closing the document: only whether it lives is asked, nothing held.
        m_programFile.askToReplace(programPath(), [this, alive = m_lifetime.handle(), didSave](bool replace) {
            if (!alive.expired() && replace)
                saveDocumentWithDelegate(didSave);
            else if (didSave)
                didSave(false);
        });
        return;
    }
    if (isSaved()) {
        bool saved = saveWithoutPanel();
        if (didSave)
            didSave(saved);
        return;
    }
    // An untitled project is reported only when its panel has ended, so that closing never
    // discards a project whose save is still being chosen.
    saveDocumentWithSheet(true, std::move(didSave));
}

void NRDocument::saveDocumentWithSheet(bool withSheet, std::function<void(bool)> succesBlock)
{
    // Every save, in place or to another place, waits until the user has agreed to replace a
    // program that could not be taken as it is.
    if (m_programFile.problem()) {
        m_programFile.askToReplace(programPath(), [this, alive = m_lifetime.handle(), withSheet, succesBlock](bool replace) {
            if (!alive.expired() && replace)
                saveDocumentWithSheet(withSheet, succesBlock);
            else if (succesBlock)
                succesBlock(false);
        });
        return;
    }
    if (withSheet) {
        saveWithPanel(std::move(succesBlock));
        return;
    }
    const bool saved = saveWithoutPanel();
    if (succesBlock)
        succesBlock(saved);
}

bool NRDocument::saveWithoutPanel()
{
    if (m_programFile.problem())
        return false; // the entry points ask first; nothing may write over the file before that
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::HideActions(), nullptr);
    const bool wasEdited = isDocumentEdited();
    m_saving.setSaving(true);
    const Path project = projectPath();

    if (!createProjectAtPath(project, editorText())) {
        // The old "app.coffee" is intact and the document stays edited, so nothing is lost.
        m_saving.setSaving(false);
        showSaveError("\"app.coffee\" could not be written in " + project.string() + ".");
        return false;
    }
    writeDocumentVersion();
    ProjectFolder::setFolderIcon(project);
    saveConfig();
    if (vorlenViewController)
        vorlenViewController->reload();
    noteProgramTextSaved();
    setupFileListener();
    updateServerMount();
    if (server)
        server->eval("location.reload()");
    if (window)
        window->setRepresentedPath(project);
    m_saving.setSaving(false);

    if (wasEdited) {
        std::error_code error;
        uintmax_t size = fs::file_size(project / "app.coffee", error);
        if (analytics) {
            analytics->increment("Saves", 1);
            analytics->track("app.document.save", foundation::Json { { "size", error ? 0 : static_cast<uint64_t>(size) } });
        }
    }
    return true;
}

void NRDocument::saveWithPanel(std::function<void(bool)> succesBlock)
{
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::HideActions(), nullptr);
    SavePanelOptions options;
    options.proposedName = proposedSaveName();
    options.allowedFileType = "vorlen";
    options.extensionHidden = false;
    options.canHideExtension = false;
    // A saved project's panel starts beside it; an untitled one's in the user's documents, never
    // in the process's working folder.
    options.directory = m_savedProjectFolder ? m_savedProjectFolder->parent_path() : foundation::Workspace::documentsDirectory();
    if (m_updatingFramework)
        options.prompt = "Save Copy";
    m_saving.saveWithPanel(options, *this, std::move(succesBlock));
}

bool NRDocument::saveMovedProject(const Path& destination)
{
    m_savedProjectFolder = destination;
    ProjectFolder::setFolderIcon(destination);
    return saveWithoutPanel();
}

} // namespace app
