#pragma once
// How a part of the application that is not a document (link opening) opens project windows. The
// application's document controller implements it; tests use a fake.

#include "project/DocumentPanes.h"

#include <filesystem>
#include <functional>

namespace app {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Opens the project folder in a window of its own and shows it.
    virtual void openDocumentWithContentsOfURL(const std::filesystem::path& project) = 0;
    // Opens a new untitled project and shows it. `editorReady` runs once, on the main thread, as
    // soon as the new project's editor pane exists (at once when it already does); it does not run
    // when the project could not be made.
    virtual void openUntitledDocument(std::function<void(DocumentEditorPane& editor)> editorReady) = 0;
};

} // namespace app
