// Saving a project in place, or to a place chosen in the save panel.

#include "app/NRDocument.h"

#include "engine/NotificationName.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdio>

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
    if (withSheet)
        saveWithPanel(std::move(succesBlock));
    else
        saveWithoutPanel();
}

bool NRDocument::saveWithoutPanel()
{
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
    setFolderIcon(project);
    saveConfig();
    if (vorlenViewController)
        vorlenViewController->reload();
    m_changeCount = 0;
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
    if (m_fileURL)
        options.directory = m_fileURL->parent_path();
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

    // Saving onto the project's own folder: work from a copy, since the folder itself is about to
    // be moved to the Trash.
    if (m_fileURL && fs::equivalent(destination, *m_fileURL, error)) {
        std::optional<Path> holder = FileManager::makeUniqueTemporaryDirectory("vorlen-save");
        const Path copy = holder ? *holder / (displayName() + ".upgrade") : Path();
        if (!holder || !FileManager::copyItem(*m_fileURL, copy, error))
            return fail("The project could not be copied aside before saving: " + error.message());
        std::fprintf(stderr, "Backup at %s\n", copy.c_str());
        m_fileURL = copy;
    }

    if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
        std::string reason;
        if (!FileManager::trashItem(destination, reason))
            return fail("\"" + destination.filename().string() + "\" could not be moved to the Trash: " + reason);
    }

    const Path source = projectPath();
    if (!FileManager::copyItem(source, destination, error))
        return fail("The project could not be copied to \"" + destination.string() + "\": " + error.message());
    if (!m_fileURL)
        copyFilesFrom(foundation::Bundle::main().resourcePath() / "VorlenTemplateExtras", destination, true, false);

    m_fileURL = destination;
    setFolderIcon(destination);
    const bool saved = saveWithoutPanel();
    m_isSaving = false;
    if (succesBlock)
        succesBlock(saved);
}

} // namespace app
