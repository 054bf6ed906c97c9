#pragma once
// The parts of a project window the document drives while it saves, upgrades or updates its
// runtime library: the save panel, alerts, the upgrade sheet and the progress sheet. A window
// implements them; tests use fakes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct AlertContent {
    enum class Style { Warning, Critical, Informational };
    Style style = Style::Warning;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons { "OK" };
};

struct SavePanelOptions {
    std::string proposedName;
    // The folder the panel starts in; none leaves the panel's own choice.
    std::optional<std::filesystem::path> directory;
    std::string allowedFileType = "vorlen";
    bool extensionHidden = false;
    bool canHideExtension = false;
    // The default button's title; empty keeps the panel's own.
    std::string prompt;
};

// Questions the save panel asks while it runs.
class SavePanelDelegate {
public:
    virtual ~SavePanelDelegate() = default;
    virtual bool panelShouldEnableURL(const std::filesystem::path& url) = 0;
    // The name to use for what the user typed in `directory`, or none to refuse it.
    virtual std::optional<std::string> panelUserEnteredFilename(const std::filesystem::path& directory, const std::string& filename, bool confirmed) = 0;
};

class DocumentWindowServices {
public:
    virtual ~DocumentWindowServices() = default;

    // Runs the save panel as a sheet; `completion` gets the chosen path, or none when cancelled.
    virtual void runSavePanel(const SavePanelOptions& options, SavePanelDelegate& delegate,
                              std::function<void(std::optional<std::filesystem::path> chosen)> completion) = 0;
    // Shows a text under the running save panel's fields (a warning about the chosen name).
    virtual void showSavePanelAccessoryText(const std::string& text) {}

    // Runs an alert modally.
    virtual void runAlert(const AlertContent& alert) = 0;
    // Shows an alert as a sheet; `completion` gets the index of the button chosen.
    virtual void presentSheet(const AlertContent& alert, std::function<void(int button)> completion) = 0;

    // The progress sheet with a running indicator; its cancel button calls `cancel`.
    virtual void showProgressSheet(std::function<void()> cancel) {}
    virtual void closeProgressSheet() {}

    // Shows the file selected in the desktop's file manager.
    virtual void revealFile(const std::filesystem::path& file) {}

    // The project folder the window stands for (its title bar's proxy).
    virtual void setRepresentedPath(const std::filesystem::path& path) {}
    // The project became edited or clean again (its title shows which).
    virtual void documentEditedChanged(bool edited) {}
    // Enables the device-hand toolbar item.
    virtual void setHandsEnabled(bool enabled) {}
    // Enables the device-orientation toolbar item.
    virtual void setOrientationEnabled(bool enabled) {}
    // The image the device-orientation toolbar item shows.
    virtual void setOrientationImage(const std::string& imageName) {}
};

} // namespace app
