// Saving a project in place, or to a place chosen in the save panel.

#include "app/NRDocument.h"
#include "platform/foundation/Workspace.h"

#include "engine/NotificationName.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

// Whether `path` lies below `folder`, links resolved as far as they exist.
bool isBelow(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    const fs::path inner = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path outer = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace

void NRDocument::saveDocument() { saveDocumentWithSheet(!isSaved(), nullptr); }

void NRDocument::saveDocumentAs() { saveDocumentWithSheet(true, nullptr); }

void NRDocument::saveDocumentWithDelegate(std::function<void(bool saved)> didSave)
{
    if (m_programFile.problem()) {
        std::weak_ptr<NRDocument*> alive = m_lifetime;
        m_programFile.askToReplace(programPath(), [alive, didSave](bool replace) {
            auto document = alive.lock();
            if (document && replace)
                (*document)->saveDocumentWithDelegate(didSave);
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
        std::weak_ptr<NRDocument*> alive = m_lifetime;
        m_programFile.askToReplace(programPath(), [alive, withSheet, succesBlock](bool replace) {
            auto document = alive.lock();
            if (document && replace)
                (*document)->saveDocumentWithSheet(withSheet, succesBlock);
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
    m_isSaving = true;
    const Path project = projectPath();

    if (!createProjectAtPath(project, editorText())) {
        // The old "app.coffee" is intact and the document stays edited, so nothing is lost.
        m_isSaving = false;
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
    m_isSaving = false;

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
    if (!window) {
        if (succesBlock)
            succesBlock(false);
        return;
    }
    m_isSaving = true;
    SavePanelOptions options;
    options.proposedName = proposedSaveName();
    options.allowedFileType = "vorlen";
    options.extensionHidden = false;
    options.canHideExtension = false;
    // A saved project's panel starts beside it; an untitled one's in the user's documents, never
    // in the process's working folder.
    options.directory = m_fileURL ? m_fileURL->parent_path() : foundation::Workspace::documentsDirectory();
    if (m_updatingFramework)
        options.prompt = "Save Copy";

    std::weak_ptr<NRDocument*> alive = m_lifetime;
    window->runSavePanel(options, *this, [alive, succesBlock](std::optional<fs::path> chosen) {
        auto document = alive.lock();
        if (!document)
            return;
        NRDocument& self = **document;
        if (!chosen) {
            self.m_isSaving = false;
            if (succesBlock)
                succesBlock(false);
            return;
        }
        self.finishPanelSave(*chosen, succesBlock);
    });
}

void NRDocument::finishPanelSave(const Path& chosen, std::function<void(bool)> succesBlock)
{
    Path destination = chosen;
    if (destination.extension() != ".vorlen")
        destination += ".vorlen";
    std::error_code error;

    auto fail = [&](const std::string& message) {
        m_isSaving = false;
        if (window) {
            AlertContent alert;
            alert.style = AlertContent::Style::Critical;
            alert.message = "The project could not be saved.";
            alert.informativeText = message;
            window->runAlert(alert);
        }
        if (succesBlock)
            succesBlock(false);
    };

    // A copy inside the project would copy itself again and again until the names grow too long,
    // and replacing a folder that holds the project would move the project itself to the Trash.
    if (isBelow(destination, projectPath()) || isBelow(projectPath(), destination))
        return fail("\"" + destination.filename().string() + "\" is inside the project or holds it. Choose a place outside the project.");

    // The copy is made in a hidden folder beside the destination and put in its place only when
    // complete, so that a failed copy (a named pipe in the project, a full disk) leaves whatever
    // was there as it was. What it replaces goes to the Trash last. Saving onto the project's own
    // folder works the same way: the project is intact until the finished copy takes its place.
    const std::string name = destination.filename().string();
    std::optional<Path> holder = FileManager::makeUniqueDirectory(destination.parent_path(), "." + name + ".saving");
    if (!holder)
        return fail("No folder could be made beside \"" + destination.string() + "\" to copy the project into: " + std::strerror(errno));
    const Path staged = *holder / name;
    auto removeHolder = [&] {
        std::error_code ignored;
        fs::remove_all(*holder, ignored);
    };

    Path failedItem;
    if (!FileManager::copyItem(projectPath(), staged, isAtomicWriteTemporary, error, &failedItem)) {
        removeHolder();
        return fail("The project could not be copied to \"" + destination.string() + "\": \"" + failedItem.string() + "\": " + error.message());
    }
    if (!m_fileURL)
        copyFilesFrom(foundation::Bundle::main().resourcePath() / "VorlenTemplateExtras", staged, true, false);

    if (!FileManager::exchangeItems(staged, destination, error)) {
        removeHolder();
        return fail("The copy could not be put in place of \"" + destination.string() + "\": " + error.message());
    }
    // `staged` now holds what was at the destination, if anything.
    if (fs::symlink_status(staged, error).type() != fs::file_type::not_found) {
        std::string reason;
        if (!FileManager::trashItem(staged, reason)) {
            // Without a Trash for it the replaced item goes back where it was and the copy goes.
            std::error_code undoError;
            if (FileManager::exchangeItems(staged, destination, undoError))
                removeHolder();
            return fail("\"" + name + "\" could not be moved to the Trash: " + reason);
        }
    }
    removeHolder();

    m_fileURL = destination;
    ProjectFolder::setFolderIcon(destination);
    const bool saved = saveWithoutPanel();
    m_isSaving = false;
    if (succesBlock)
        succesBlock(saved);
}

} // namespace app
