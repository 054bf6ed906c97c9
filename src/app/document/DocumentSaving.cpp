#include "app/document/DocumentSaving.h"

#include "app/document/ProjectFolder.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

#include <cerrno>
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

DocumentSaving::DocumentSaving(Document& document, const std::shared_ptr<DocumentWindowServices>& window)
    : m_document(document)
    , m_window(window)
{
}

void DocumentSaving::saveWithPanel(const SavePanelOptions& options, SavePanelDelegate& delegate, std::function<void(bool)> succesBlock)
{
    if (!m_window) {
        if (succesBlock)
            succesBlock(false);
        return;
    }
    m_isSaving = true;
    foundation::ObjectHandle<DocumentSaving> alive = m_lifetime.handle(this);
    m_window->runSavePanel(options, delegate, [alive, succesBlock](std::optional<fs::path> chosen) {
        bool saved = false;
        {
            auto saving = alive.lock();
            if (!saving)
                return;
            if (chosen)
                saved = saving->finishPanelSave(*chosen);
            else
                saving->m_isSaving = false;
        }
        // The block may close the document: nothing of this is held then.
        if (succesBlock)
            succesBlock(saved);
    });
}

bool DocumentSaving::finishPanelSave(const Path& chosen)
{
    Path destination = chosen;
    if (destination.extension() != ".vorlen")
        destination += ".vorlen";
    const std::optional<Path> extras = m_document.isUntitled()
        ? std::optional(foundation::Bundle::main().resourcePath() / "VorlenTemplateExtras")
        : std::nullopt;
    if (std::optional<std::string> failure = copyProject(m_document.folderToCopy(), destination, extras)) {
        m_isSaving = false;
        if (m_window) {
            AlertContent alert;
            alert.style = AlertContent::Style::Critical;
            alert.message = "The project could not be saved.";
            alert.informativeText = *failure;
            m_window->runAlert(alert);
        }
        return false;
    }
    const bool saved = m_document.saveMovedProject(destination);
    m_isSaving = false;
    return saved;
}

std::optional<std::string> DocumentSaving::copyProject(const Path& project, const Path& destination, const std::optional<Path>& extras)
{
    // A copy inside the project would copy itself again and again until the names grow too long,
    // and replacing a folder that holds the project would move the project itself to the Trash.
    if (isBelow(destination, project) || isBelow(project, destination))
        return "\"" + destination.filename().string() + "\" is inside the project or holds it. Choose a place outside the project.";

    // Saving onto the project's own folder works the same way: the project is intact until the
    // finished copy takes its place.
    const std::string name = destination.filename().string();
    std::optional<Path> holder = FileManager::makeUniqueDirectory(destination.parent_path(), "." + name + ".saving");
    if (!holder)
        return "No folder could be made beside \"" + destination.string() + "\" to copy the project into: " + std::strerror(errno);
    const Path staged = *holder / name;
    auto removeHolder = [&] {
        std::error_code ignored;
        fs::remove_all(*holder, ignored);
    };

    std::error_code error;
    Path failedItem;
    if (!FileManager::copyItem(project, staged, ProjectFolder::isAtomicWriteTemporary, error, &failedItem)) {
        removeHolder();
        return "The project could not be copied to \"" + destination.string() + "\": \"" + failedItem.string() + "\": " + error.message();
    }
    if (extras)
        ProjectFolder::copyFiles(*extras, staged, true, false);

    if (!FileManager::exchangeItems(staged, destination, error)) {
        removeHolder();
        return "The copy could not be put in place of \"" + destination.string() + "\": " + error.message();
    }
    // `staged` now holds what was at the destination, if anything.
    if (fs::symlink_status(staged, error).type() != fs::file_type::not_found) {
        std::string reason;
        if (!FileManager::trashItem(staged, reason)) {
            // Without a Trash for it the replaced item goes back where it was and the copy goes.
            std::error_code undoError;
            if (FileManager::exchangeItems(staged, destination, undoError))
                removeHolder();
            return "\"" + name + "\" could not be moved to the Trash: " + reason;
        }
    }
    removeHolder();
    return std::nullopt;
}

} // namespace app
