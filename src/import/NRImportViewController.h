#pragma once
// One row of the import sheet, for one design application: it asks the application's probe
// whether an export can run (off the main thread), shows the answer as a title, a subtitle and an
// active or inactive icon, offers an output scale where the application supports one and keeps
// the chosen scale per design document, shows the export script's output while it runs, and posts
// "NRImportViewControllerSuccess" when the run has ended, whatever its outcome.
//
// The application-specific parts (the export command, whether scales are offered) come from the
// subclasses.

#include "app/process/CSTaskManager.h"
#include "import/DesignAppProbe.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace import {

class NRImportWindowController;

// User-defaults keys.
inline constexpr const char* kImporterScaleDocumentPaths = "ImporterScaleDocumentPaths";
inline constexpr const char* kGeneratorLastImport = "GeneratorLastImport";

// The row's size; rows stand 58 points apart in the sheet.
inline constexpr double kImportRowWidth = 420;
inline constexpr double kImportRowHeight = 58;

class NRImportViewController : public appkit::Responder {
public:
    struct ScaleValue {
        std::string title;
        foundation::Json value;
    };
    // What an export run starts.
    struct ExportCommand {
        std::string launchPath;
        std::vector<std::string> arguments;
        // Variables added to the inherited environment.
        std::vector<std::pair<std::string, std::string>> environment;
    };

    explicit NRImportViewController(std::shared_ptr<DesignAppProbe> probe);
    ~NRImportViewController() override;

    // Builds the views (what loading the row's layout does) and runs `setup`. Call once, after
    // the row is owned by a shared pointer.
    void awakeFromNib();

    // --- Views.
    const std::shared_ptr<appkit::View>& view() const { return m_view; }
    std::shared_ptr<appkit::View> importView;
    std::shared_ptr<appkit::ImageView> productImageView;
    std::shared_ptr<appkit::TextField> titleTextField;
    std::shared_ptr<appkit::TextField> subTitleTextField;
    std::shared_ptr<appkit::Button> runButton;
    std::shared_ptr<appkit::View> progressView;
    std::shared_ptr<appkit::ImageView> progressProductImageView;
    std::shared_ptr<appkit::ProgressIndicator> progressIndicator;
    std::shared_ptr<appkit::TextField> progressStatusTextField;
    std::shared_ptr<appkit::PopUpButton> scalePopUpButton;
    // "Choose…": shown on rows that let the user choose a document, beside Run.
    std::shared_ptr<appkit::Button> chooseButton;

    // --- Properties, set by the sheet.
    std::string appIdentifier;
    std::string appName;
    std::string appMinimumVersion;
    std::filesystem::path outputPath;
    std::string iconImageName;
    std::string iconImageNameInactive;
    std::weak_ptr<NRImportWindowController> windowController;
    // The object the result notification is posted with (the sheet's sender; none without one).
    const void* notificationObject() const;

    // The export script to run instead of the application's own resource (tests).
    std::optional<std::filesystem::path> exportScriptPath;

    std::string documentName;
    std::string documentPath;
    foundation::Json scale = 1.0;
    const std::vector<ScaleValue>& scaleValues() const { return m_scaleValues; }

    bool isEnabled() const { return m_isEnabled; }
    bool appIsRunning() const { return m_appIsRunning; }
    bool appHasRightVersion() const { return m_appHasRightVersion; }
    bool appHasSavedDocument() const { return m_appHasSavedDocument; }
    // A probe has been asked and has not answered yet.
    bool isProbing() const { return m_probing; }
    // An export runs (from `start` until its end has been handled).
    bool isRunning() const { return m_running; }

    // --- Operations.
    // Asks the probe again, on a worker thread; when it answers the flags change, the stored
    // scale of the document is selected, the status is shown, and `answered` runs (main thread).
    // A newer `setup` supersedes an older one that has not answered.
    void setup(std::function<void()> answered = {});
    void setupScalePopUpButton();
    void setScaleSelection(const foundation::Json& value);
    void updateStatus();
    void showProgress(bool show);
    void changeScale(appkit::MenuItem* item);
    void saveScale(const foundation::Json& value, const std::string& path);
    static foundation::Json scaleForPath(const std::optional<std::string>& path);
    // Posts the result of an export run and remembers this row as the last one that exported.
    void notifySuccessWithInfo(const std::string& info, int terminationStatus);
    // Stops a running export's script (SIGTERM, then SIGKILL after a grace); its end is handled
    // as usual. The row does this itself when it goes and when the application quits.
    void stopExport();
    // Starts the export; does nothing while one runs or when the row is not ready. A row that lets
    // the user choose a document, and has none, offers the file chooser instead.
    virtual void start(appkit::Responder* sender);
    // Shows the file chooser for a document of `choosableFileType()`; the chosen file becomes the
    // row's document, over the one the application names, for as long as the file is there.
    void chooseDocument();
    virtual bool supportsScale() const { return true; }

    // The export folder: the document's name without its extension, "@", the scale, "x".
    std::filesystem::path exportTargetPath() const;
    // The scale as plain decimal text, whatever the locale: "1", "1.5", "2".
    std::string scaleText() const;
    // The task manager of the current or last run.
    app::CSTaskManager* taskManager() const { return m_taskManager.get(); }
    // The probe's last answer.
    const DesignAppState& lastState() const { return m_state; }

protected:
    virtual ExportCommand exportCommand() const = 0;
    // Shows one output line of the export in the status line.
    virtual void showOutputLine(const std::string& line);
    virtual bool showsObjects() const { return false; }
    // The kind of file ("psd") the user may choose when the application names no document;
    // empty when the row offers no choice.
    virtual std::string choosableFileType() const { return {}; }
    // `exportScriptPath`, else the resource "run.py" in `folder` of the application's resources.
    std::filesystem::path scriptPath(const std::string& folder) const;
    // The interpreter the probe found, else python3.
    std::string interpreter() const;
    std::shared_ptr<NRImportViewController> self();

private:
    void applyState(const DesignAppState& state);
    void exportEnded(int status);
    void buildViews();

    std::shared_ptr<DesignAppProbe> m_probe;
    std::shared_ptr<appkit::View> m_view;
    std::vector<ScaleValue> m_scaleValues;
    std::unique_ptr<app::CSTaskManager> m_taskManager;
    foundation::ScopedObserver m_quitObserver;
    DesignAppState m_state;
    std::optional<DesignDocumentInfo> m_chosenDocument;
    unsigned m_probeGeneration = 0;
    std::vector<std::function<void()>> m_pendingAnswers;
    bool m_probing = false;
    bool m_running = false;
    bool m_isEnabled = false;
    bool m_appIsRunning = false;
    bool m_appHasRightVersion = false;
    bool m_appHasSavedDocument = false;
};

} // namespace import
