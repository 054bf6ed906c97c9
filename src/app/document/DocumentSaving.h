#pragma once
// Saving a project to a place the user chooses in the save panel. The panel runs as a sheet of the
// window. The project is copied into a hidden folder beside the chosen place and put there only
// once the copy is complete, so that a failed copy (a named pipe in the project, a full disk)
// leaves whatever was there as it was; what it replaces goes to the Trash last. A copy inside the
// project, or onto a folder that holds it, is refused. Once in place the project is saved there as
// in place, by the document.

#include "app/document/DocumentWindowServices.h"
#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class DocumentSaving {
public:
    using Path = std::filesystem::path;

    // What a save to another place needs of the document.
    class Document {
    public:
        virtual ~Document() = default;
        // The folder that is copied.
        virtual Path folderToCopy() const = 0;
        // An untitled project's copy gets the template's extras as well.
        virtual bool isUntitled() const = 0;
        // The copy is in place at `destination`: the project lives there from now on and is saved
        // there in place. Answers whether that save succeeded.
        virtual bool saveMovedProject(const Path& destination) = 0;
    };

    // `window` is the document's slot, read at each use.
    DocumentSaving(Document& document, const std::shared_ptr<DocumentWindowServices>& window);
    DocumentSaving(const DocumentSaving&) = delete;
    DocumentSaving& operator=(const DocumentSaving&) = delete;

    // Set while a save runs, from the panel's opening until the save ends.
    bool isSaving() const { return m_isSaving; }
    void setSaving(bool saving) { m_isSaving = saving; }

    // Runs the save panel and saves to the place chosen. `succesBlock` runs with true once the
    // save has completed, with false when the panel was cancelled or the save failed (the user has
    // been told why) or there is no window to run the panel in.
    void saveWithPanel(const SavePanelOptions& options, SavePanelDelegate& delegate, std::function<void(bool)> succesBlock);
    // Copies `project` to `destination` as described above, adding `extras` (a folder whose files
    // the copy gets where it has none of that name) when given. Answers why it failed, with
    // nothing changed; none once the copy is in place.
    static std::optional<std::string> copyProject(const Path& project, const Path& destination, const std::optional<Path>& extras);

private:
    // Copies the project to the chosen place and saves it there; answers whether it saved.
    bool finishPanelSave(const Path& chosen);

    Document& m_document;
    const std::shared_ptr<DocumentWindowServices>& m_window;
    bool m_isSaving = false;
    // A panel that ends after this is gone saves nothing.
    foundation::Lifetime m_lifetime;
};

} // namespace app
