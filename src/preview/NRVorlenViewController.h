#pragma once
// The live preview of one project window. It rebuilds the project's page on every reload (the
// bootstrap script "vorlen/vorlen.generated.js", the module script "vorlen/vorlen.modules.js" and
// ".temp.html", the project's "index.html" with cache-busting digests and the compiler scripts
// added) and loads it from the local preview server. The user's program is never part of the page:
// after each successful compile the controller waits the project's "updateDelay" and evaluates the
// compiled JavaScript into the page. Every outcome (a run with its compile time, a compile error, a
// while loop, a run-time error mapped back to its CoffeeScript line, a module build error) becomes
// one `NRDocumentStateUpdate`. It keeps the project's device settings and the page's device object
// in step, steps the device scale, routes the bridge messages between the page and the layer
// panel, and copies dropped and pasted images, videos and modules into the project.
//
// The document owns the controller and outlives it. Main thread only.
//
// The controller makes the page (set-up, page generation, reload) and routes the page's bridge
// messages; running the program and its reports are the `PreviewRunner`'s, the device is the
// `DevicePresenter`'s, drops and pastes are `PreviewDrops`'.

#include "preview/DevicePresenter.h"
#include "preview/PreviewDrops.h"
#include "preview/PreviewRunner.h"
#include "project/DocumentPanes.h"
#include "project/NRDocumentStateUpdate.h"
#include "project/ProjectSettings.h"
#include "preview/NRFullScreenView.h"
#include "platform/webkit/NRWebViewController.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {
class NRDocument;
class NRVorlenModuleManager;
}
namespace engine { class CodeTranspiler; }

namespace preview {

class NRLayerPanelViewController;

class NRVorlenViewController : public app::DocumentPreviewPane {
public:
    // The runtime files whose double-quoted references in the page get a "?nocache=" digest.
    static constexpr std::array<const char*, 5> kCacheBustedFiles {
        "vorlen/vorlen.generated.js", "vorlen/vorlen.modules.js", "vorlen/style.css", "vorlen/vorlen.js", "vorlen/vorlen.debug.js"
    };
    // The message of the report shown when the project has no page to load.
    static constexpr const char* kMissingIndexMessage = "index.html is missing";
    // A page load that fails (the server cut it short, it timed out on a loaded machine) is tried
    // again this many times, each after a longer pause, before the user is told.
    static constexpr int kPageLoadRetries = 3;
    static constexpr dispatch::Seconds kFirstPageRetryDelay { 0.5 };
    // The start of the report shown when the page could not be loaded; the web view's reason follows.
    static constexpr const char* kPageLoadFailedMessage = "The preview could not load its page: ";

    // Sets up the view (added to `parentView` when given, filling it) and the web view, starts
    // observing the document's settings, its editor's transpiler and pasted files, and schedules
    // the first reload. Without an engine the web view gets the host's.
    NRVorlenViewController(app::NRDocument& document, appkit::View* parentView, std::unique_ptr<webkit::WebEngine> engine = nullptr);
    ~NRVorlenViewController() override;
    NRVorlenViewController(const NRVorlenViewController&) = delete;
    NRVorlenViewController& operator=(const NRVorlenViewController&) = delete;

    app::NRDocument& document() const { return m_document; }
    const std::shared_ptr<NRFullScreenView>& fullScreenView() const { return m_view; }
    webkit::NRWebViewController& webViewController() const { return *m_webViewController; }
    app::NRVorlenModuleManager* vorlenModuleManager() const { return m_vorlenModuleManager.get(); }
    // The compile pipeline whose programs this preview runs: its document's.
    std::shared_ptr<engine::CodeTranspiler> transpiler() const;

    void setLayerPanelViewController(const std::shared_ptr<NRLayerPanelViewController>& panel);
    std::shared_ptr<NRLayerPanelViewController> layerPanelViewController() const { return m_layerPanel.lock(); }
    void setDeviceSettingsMenuController(std::shared_ptr<PreviewDeviceMenu> menu) { m_deviceMenu = std::move(menu); }

    // --- Page generation and reload.
    void reload() override;
    void generateVorlenScript();
    // Builds the project's modules when it has any and calls `then` once they are built (at once
    // when there is nothing to build); the main loop runs meanwhile.
    void generateVorlenModulesScript(std::function<void()> then);
    void handleDOMReady(const foundation::Json& arguments);
    bool useHTTPServerLoading() const { return m_useHTTPServerLoading; }
    // A reload is on its way: its modules are being built, and its page loads after.
    bool isLoading() const { return m_isLoading; }
    bool reloadJSPending() const { return m_runner->reloadJSPending(); }
    // The spinner shown until the first page is ready; null afterwards.
    appkit::ProgressIndicator* progressIndicator() const { return m_progressIndicator.get(); }
    // The viewer script appended to the bootstrap script; the bundle's unless set.
    std::optional<std::filesystem::path> viewerScriptPath;

    // --- Running code and reports (the runner's), and the page's bridge messages.
    void transpilationSuccess() { m_runner->transpilationSuccess(); }
    void transpilationFailure(const foundation::Json& failure) { m_runner->transpilationFailure(failure); }
    void evaluateClientCode() { m_runner->evaluateClientCode(); }
    bool checkForWhileStatements(engine::CodeTranspiler& transpiler) { return m_runner->checkForWhileStatements(transpiler); }
    void handleBridgeMethod(const std::string& method, const foundation::Json& arguments);
    void handleRuntimeError(const foundation::Json& arguments) { m_runner->handleRuntimeError(arguments); }
    void showModuleBuildError(const std::string& error, int64_t line) { m_runner->showModuleBuildError(error, line); }
    void showInspector() override;
    void toggleInspector() override;
    bool isEvaluating() const { return m_runner->isEvaluating(); }
    bool isFirstLoadDone() const { return m_runner->isFirstLoadDone(); }
    uint64_t lastProcessedClientCodeId() const { return m_runner->lastProcessedClientCodeId(); }
    // Whether a debounced run of the program is waiting.
    bool isEvaluationPending() const { return m_runner->isEvaluationPending(); }

    // --- Device settings and scale (the device presenter's).
    void handleUpdateFromDevice() { m_device->handleUpdateFromDevice(); }
    bool deviceCanBeMappedToNewDevice(const std::string& deviceId) const override
    {
        return DevicePresenter::deviceCanBeMappedToNewDevice(deviceId);
    }
    // Replaces a device id of the previous catalogue by its current one, saves and reloads.
    void updateDevice() override { m_device->updateDevice(); }
    void increaseDeviceScale() { m_device->increaseDeviceScale(); }
    void decreaseDeviceScale() { m_device->decreaseDeviceScale(); }
    void fitDeviceScale() { m_device->fitDeviceScale(); }
    std::optional<double> phoneScale() const { return m_device->phoneScale(); }
    // Sounds when a scale command is at the end of its list.
    std::function<void()> beep;

    // --- Drops and pastes (the drops').
    using FileKind = PreviewDrops::FileKind;
    static FileKind kindOfFile(const std::filesystem::path& path) { return PreviewDrops::kindOfFile(path); }
    void pastedMediaOrModule(const foundation::Notification& notification) { m_drops->pastedMediaOrModule(notification); }
    // `size` in points; none when the image did not load (it is still copied, as 0 by 0).
    void droppedImage(std::optional<graphics::Size> size, const std::filesystem::path& path) { m_drops->droppedImage(size, path); }
    // `size`: the first video track's natural size; 0 by 0 without one.
    void droppedVideo(graphics::Size size, const std::filesystem::path& path) { m_drops->droppedVideo(size, path); }
    void droppedModule(const std::filesystem::path& path) { m_drops->droppedModule(path); }
    // Handles each dropped file in order; unsupported ones are logged and skipped.
    void droppedFiles(const std::vector<std::filesystem::path>& paths) { m_drops->droppedFiles(paths); }
    static std::optional<graphics::Size> imageSizeOfFile(const std::filesystem::path& path) { return PreviewDrops::imageSizeOfFile(path); }
    static std::optional<graphics::Size> videoSizeOfFile(const std::filesystem::path& path) { return PreviewDrops::videoSizeOfFile(path); }

private:
    void setupWebView(std::unique_ptr<webkit::WebEngine> engine);
    void observeDocument();
    std::string rewritePage(std::string html) const;
    // The second half of a reload, once the modules are built: writes and loads the page.
    void loadGeneratedPage();
    // Asks the web view for the page written last (`m_pageURL`).
    void loadPage();
    // A load of the page ended in failure: tried again after a pause, or reported.
    void pageLoadFailed(const std::string& uri, const std::string& message);
    // Takes the spinner away and shows the page.
    void revealPage();
    void postReport(const app::NRDocumentStateUpdate& report) const;

    app::NRDocument& m_document;
    std::shared_ptr<NRFullScreenView> m_view;
    std::unique_ptr<webkit::NRWebViewController> m_webViewController;
    std::shared_ptr<appkit::ProgressIndicator> m_progressIndicator;
    std::unique_ptr<app::NRVorlenModuleManager> m_vorlenModuleManager;
    std::weak_ptr<NRLayerPanelViewController> m_layerPanel;
    std::shared_ptr<PreviewDeviceMenu> m_deviceMenu;

    bool m_useHTTPServerLoading = false;
    bool m_isLoading = false;
    // A reload was asked for while another one waited for its module build: it runs once that
    // one has loaded its page, however many were asked for.
    bool m_reloadRequestedWhileLoading = false;
    // The address of the page last written, its failed loads since, and a count of pages written,
    // so that a retry armed for one page never loads a later one.
    std::string m_pageURL;
    int m_pageLoadFailures = 0;
    unsigned m_pageGeneration = 0;

    std::unique_ptr<DevicePresenter> m_device;
    std::unique_ptr<PreviewDrops> m_drops;
    std::unique_ptr<PreviewRunner> m_runner;
    std::vector<foundation::ScopedObserver> m_observers;
    foundation::Lifetime m_lifetime;
};

} // namespace preview
