#pragma once
// The import sheet of a project window: one importer row each for Sketch, Sketch Beta and
// Photoshop, placed 58 points apart. It hands the rows the project's "imported" folder, refreshes
// them whenever this program becomes active again, re-runs the last export on request (import
// again), opens the import help page, and is closed by the document once an import succeeded.
//
// The document reaches it through `app::DocumentImportSheet`; `parentWindow` names the window the
// sheet is shown on (the project window).

#include "app/document/NRDocumentImport.h"
#include "import/NRPhotoshopImportViewController.h"
#include "import/NRSketchImportViewController.h"

#include "platform/appkit/WindowController.h"
#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace import {

// The help page's path on the web site named by "VorlenHelpHost" in Info.json.
inline constexpr const char* kImportHelpPath = "/learn/import/";

class NRImportWindowController : public appkit::WindowController, public app::DocumentImportSheet {
public:
    struct Probes {
        std::shared_ptr<DesignAppProbe> sketch = std::make_shared<UnavailableDesignAppProbe>();
        std::shared_ptr<DesignAppProbe> sketchBeta = std::make_shared<UnavailableDesignAppProbe>();
        std::shared_ptr<DesignAppProbe> photoshop = std::make_shared<PhotoshopExporterProbe>();
    };

    // Controllers are owned by a shared pointer: their rows hold them weakly.
    static std::shared_ptr<NRImportWindowController> make();
    static std::shared_ptr<NRImportWindowController> make(Probes probes);
    ~NRImportWindowController() override;

    std::shared_ptr<appkit::View> topView;
    std::shared_ptr<appkit::View> bottomView;
    std::shared_ptr<NRSketchImportViewController> sketchImportViewController;
    std::shared_ptr<NRSketchImportViewController> sketchBetaImportViewController;
    std::shared_ptr<NRPhotoshopImportViewController> photoshopImportViewController;
    // Set when the window has loaded; the first sizing adds 22 points to the height and clears it.
    bool correct = false;

    // The window the sheet is shown on (the project window); `beginSheet` asks it.
    std::function<appkit::Window*()> parentWindow;
    // Opens a web address (the desktop's browser by default; tests replace it).
    std::function<void(const std::string& url)> openURL;

    std::filesystem::path outPath() const;

    // --- What the document calls.
    void setOutPath(const std::filesystem::path& folder) override;
    void setup() override;
    void beginSheet() override;
    void importAgain() override;
    void close() override;

    // Shows the sheet attached to `parent`; it is ordered out when it ends.
    void beginSheetOnWindow(appkit::Window& parent);
    // The window this sheet is attached to, or none.
    appkit::Window* sheetParent();
    void appDidBecomeActive();
    void showHelp();

    void _setupViews();
    void _addViewController(NRImportViewController& row);
    void _resizeWindow();

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    explicit NRImportWindowController(Probes probes);
    std::vector<NRImportViewController*> rowsInOrder() const;

    Probes m_probes;
    mutable std::mutex m_outPathMutex;
    std::filesystem::path m_outPath;
    foundation::ScopedObserver m_activationObserver;
};

} // namespace import
