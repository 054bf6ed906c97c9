#pragma once
// The system's file panels: a save panel (a name in a folder) and open panels that choose a folder
// or a file, run attached to a parent window. A host installs the presenter (the GTK host shows
// GTK's file chooser); without one a panel ends at once, cancelled.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit {

class Window;

struct FilePanelOptions {
    enum class Mode { Save, OpenFolder, OpenFile };
    Mode mode = Mode::Save;
    std::string title;
    // The default button's title; empty keeps the panel's own.
    std::string prompt;
    std::string proposedName;
    std::optional<std::filesystem::path> directory;
    // Names shown and accepted end with "." and this (empty: any); an open file panel shows only
    // folders and such files.
    std::string allowedFileType;
};

struct FilePanelHooks {
    // Whether an entry may be chosen (shown enabled).
    std::function<bool(const std::filesystem::path&)> shouldEnable;
    // Asked when the user confirms a name: the name to use, or none to keep the panel open.
    std::function<std::optional<std::string>(const std::filesystem::path& directory, const std::string& name)> confirmName;
};

// A running panel.
class FilePanelSession {
public:
    virtual ~FilePanelSession() = default;
    // Shows `text` under the panel's fields (empty hides it).
    virtual void setAccessoryText(const std::string& text) = 0;
    virtual bool isRunning() const = 0;
};

using FilePanelCompletion = std::function<void(std::optional<std::filesystem::path> chosen)>;
using FilePanelPresenter = std::function<std::shared_ptr<FilePanelSession>(Window* parent, const FilePanelOptions& options,
                                                                           FilePanelHooks hooks, FilePanelCompletion completion)>;

void setFilePanelPresenter(FilePanelPresenter presenter);
bool hasFilePanelPresenter();
// Runs a panel; `completion` runs once, on the main queue, with the choice or none.
std::shared_ptr<FilePanelSession> runFilePanel(Window* parent, const FilePanelOptions& options, FilePanelHooks hooks,
                                               FilePanelCompletion completion);

} // namespace appkit
