// Set-up, page generation and reload of the live preview.

#include "preview/NRVorlenViewController.h"

#include "preview/NRLayerPanelViewController.h"
#include "preview/QKDeviceManager.h"

#include "app/document/NRDocument.h"
#include "app/process/NRVorlenModuleManager.h"
#include "engine/CodeTranspiler.h"
#include "engine/EventTracker.h"
#include "engine/Logging.h"
#include "engine/NotificationName.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Checksum.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LaunchTrace.h"

#include <sys/utsname.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>

namespace preview {

namespace fs = std::filesystem;
using foundation::FileManager;
using foundation::Json;

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of the time-based suffix.
constexpr double kReferenceDateOffset = 978307200.0;

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// "Mozilla/5.0 (Macintosh; Intel Mac OS X <system>) AppleWebKit/<engine> (KHTML, like Gecko)
// VorlenDavuve/<version>", filled with this machine's kernel release, the WebKitGTK version and
// the application's version.
std::string userAgent()
{
    struct utsname names {};
    std::string system = uname(&names) == 0 ? names.release : "";
    std::replace(system.begin(), system.end(), '.', '_');
    const std::string webkitVersion = std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version())
        + "." + std::to_string(webkit_get_micro_version());
    const std::string version = foundation::Bundle::main().infoString("CFBundleShortVersionString");
    return "Mozilla/5.0 (Macintosh; Intel Mac OS X " + system + ") AppleWebKit/" + webkitVersion + " (KHTML, like Gecko) VorlenDavuve/" + version;
}

std::optional<std::string> readText(const fs::path& path) { return FileManager::readFile(path); }

} // namespace

NRVorlenViewController::NRVorlenViewController(app::NRDocument& document, appkit::View* parentView, std::unique_ptr<webkit::WebEngine> engine)
    : m_document(document)
    , m_view(std::make_shared<NRFullScreenView>(parentView ? parentView->bounds() : graphics::Rect {}))
{
    m_view->setWantsLayer(true);
    m_view->layer()->backgroundColor = graphics::Color::white();
    m_view->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    m_view->viewController = this;
    if (parentView)
        parentView->addSubview(m_view);
    beep = [] { appkit::beep(); };
    foundation::launchMark("preview made");
    setupWebView(std::move(engine));
    foundation::launchMark("preview web view made");
    m_device = std::make_unique<DevicePresenter>(DevicePresenter::Parts {
        m_document.config(), [this] { m_document.saveConfig(); }, *m_webViewController, m_deviceMenu, beep, [this] { reload(); } });
    m_runner = std::make_unique<PreviewRunner>(PreviewRunner::Parts {
        [this] { return transpiler(); }, *m_webViewController, m_document.config(),
        [this]() -> std::optional<std::string> {
            return m_vorlenModuleManager ? m_vorlenModuleManager->lastError() : std::nullopt;
        },
        [this](const app::NRDocumentStateUpdate& report) { postReport(report); } });
    m_drops = std::make_unique<PreviewDrops>(PreviewDrops::Parts {
        [this] { return m_document.projectPath(); }, m_document.codeEditViewController, m_document.window, [this] { reload(); } });
    observeDocument();
    dispatch::mainQueue().async([this, alive = m_lifetime.handle()] {
        if (!alive.expired())
            reload();
    });
}

NRVorlenViewController::~NRVorlenViewController()
{
    m_observers.clear();
    m_drops.reset();
    m_device.reset();
    m_runner.reset();
    m_webViewController->cleanup();
    m_view->viewController = nullptr;
    // The full-screen window holds the view: it goes back first, so that nothing keeps it.
    m_view->exitFullScreenMode();
    m_view->removeFromSuperview();
}

std::shared_ptr<engine::CodeTranspiler> NRVorlenViewController::transpiler() const { return m_document.transpiler(); }

void NRVorlenViewController::setLayerPanelViewController(const std::shared_ptr<NRLayerPanelViewController>& panel)
{
    m_layerPanel = panel;
    if (!panel)
        return;
    panel->vorlenViewController = this;
    // The panel's page waits for this one's to be shown.
    if (!m_progressIndicator)
        panel->previewPageShown();
}

void NRVorlenViewController::setupWebView(std::unique_ptr<webkit::WebEngine> engine)
{
    m_webViewController = std::make_unique<webkit::NRWebViewController>(std::move(engine));
    // The page's web process takes about half a second to start: it starts now, while the project
    // is mounted on the server and the page is written, instead of once the page is asked for.
    m_webViewController->webView()->engine().startPageProcess();
    m_useHTTPServerLoading = true;
    // Only JPEG 2000 device images may come from the cache (kept for callers; the engine never asks).
    m_webViewController->shouldUseCacheHandler = [](const std::string& url) {
        const std::string path = url.substr(0, url.find_first_of("?#"));
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".jp2") == 0;
    };
    const std::shared_ptr<webkit::WebView>& webView = m_webViewController->webView();
    webView->setFrame(m_view->bounds());
    webView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    // Invisible until its page is ready.
    webView->setAlphaValue(0);
    m_webViewController->setUserAgent(userAgent());
    webView->setLoadFailedHandler([this, alive = m_lifetime.handle()](const std::string& uri, const std::string& message) {
        if (!alive.expired())
            pageLoadFailed(uri, message);
    });
    m_view->addSubview(webView);

    m_progressIndicator = std::make_shared<appkit::ProgressIndicator>(graphics::Rect {
        m_view->bounds().width() / 2 - 16, m_view->bounds().height() / 2 - 16, 32, 32 });
    m_progressIndicator->setStyle(appkit::ProgressIndicator::Style::Spinning);
    m_progressIndicator->setAlphaValue(0.3);
    m_progressIndicator->setAutoresizingMask(appkit::ViewMinXMargin | appkit::ViewMaxXMargin | appkit::ViewMinYMargin | appkit::ViewMaxYMargin);
    m_progressIndicator->startAnimation();
    m_view->addSubview(m_progressIndicator);
}

void NRVorlenViewController::observeDocument()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (std::shared_ptr<engine::CodeTranspiler> compiler = transpiler()) {
        m_observers.emplace_back(center, center.addObserver(engine::CodeTranspiler::kTranspilationSuccessNotification, compiler.get(),
                                                            [this](const foundation::Notification&) { transpilationSuccess(); }));
        m_observers.emplace_back(center, center.addObserver(engine::CodeTranspiler::kTranspilationFailureNotification, compiler.get(),
                                                            [this](const foundation::Notification& notification) {
                                                                transpilationFailure(notification.userInfo);
                                                            }));
    }
    const void* textView = m_document.codeEditViewController ? m_document.codeEditViewController->textViewObject() : nullptr;
    if (textView)
        for (const char* name : { app::kPastedImageNotification, app::kPastedVideoNotification, app::kPastedModuleNotification })
            m_observers.emplace_back(center, center.addObserver(name, textView, [this](const foundation::Notification& notification) {
                                         pastedMediaOrModule(notification);
                                     }));
}

// Page generation ----------------------------------------------------------------------------

void NRVorlenViewController::generateVorlenScript()
{
    const fs::path project = m_document.projectPath();
    const app::ProjectSettings& settings = m_document.config();
    std::vector<std::string> pieces;
    pieces.push_back("// This is autogenerated by Vorlen Davuve\n\n");
    pieces.push_back("if (!window.Vorlen) {window._bridge('runtime.error', {message:'[vorlen.js] Vorlen library missing or corrupt. Select File → Update Vorlen.'})}");

    // The imported designs' layer data, in name order so that the script does not depend on the
    // order the file system lists the folders in.
    std::vector<fs::path> imported;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(project / "imported", error))
        imported.push_back(entry.path());
    std::sort(imported.begin(), imported.end());
    for (const fs::path& entry : imported)
        if (std::optional<std::string> layers = readText(entry / "layers.json.js"))
            pieces.push_back(*layers);

    pieces.push_back("if (typeof(DeviceComponent) !== \"undefined\") {DeviceComponent.Devices[\"iphone-6-silver\"].deviceImageJP2 = false};");

    Json device = Json::object();
    for (const char* key : { "deviceType", "deviceScale", "contentScale", "orientation", "selectedHand" })
        device[key] = "";
    for (const auto& [settingsKey, pageKey] : { std::pair { "deviceType", "deviceType" }, { "deviceScale", "deviceScale" },
                                                { "contentScale", "contentScale" }, { "deviceOrientation", "orientation" },
                                                { "selectedHand", "selectedHand" } })
        if (const Json* value = settings.value(settingsKey))
            device[pageKey] = *value;
    const std::string deviceJson = webkit::NRWebViewController::toJson(device);
    pieces.push_back("window.Vorlen.Defaults.DeviceView = " + deviceJson + ";\n");
    pieces.push_back("window.Vorlen.Defaults.DeviceComponent = " + deviceJson + ";\n");

    // Device images always come from this machine's server, also for devices of the previous
    // catalogue: the page never reaches out to another host.
    const Json info { { "documentTitle", m_document.displayName() }, { "deviceImagesUrl", "/_server/resources/DeviceImages" } };
    pieces.push_back("window.VorlenDavuveInfo = " + webkit::NRWebViewController::toJson(info) + ";\n");
    pieces.push_back("Vorlen.Device = new Vorlen.DeviceView();");
    pieces.push_back("Vorlen.Device.setupContext();");

    std::optional<fs::path> viewer = viewerScriptPath ? viewerScriptPath
                                                      : foundation::Bundle::main().pathForResource("VorlenDavuveViewer", "js", "VorlenDavuveViewer/build");
    pieces.push_back(viewer ? readText(*viewer).value_or("") : "");

    std::string script;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            script += "\n";
        script += pieces[i];
    }
    FileManager::writeFile(project / "vorlen" / "vorlen.generated.js", script, foundation::WriteMode::InPlace, error);
}

void NRVorlenViewController::generateVorlenModulesScript(std::function<void()> then)
{
    const fs::path modules = m_document.projectPath() / "modules";
    std::error_code error;
    if (!fs::is_directory(modules, error) || fs::directory_iterator(modules, error) == fs::directory_iterator()) {
        then();
        return;
    }
    if (!m_vorlenModuleManager)
        m_vorlenModuleManager = std::make_unique<app::NRVorlenModuleManager>(modules);
    // `then` runs once the build has ended, so that the page loads the script it made; the
    // window stays live meanwhile.
    m_vorlenModuleManager->buildForPath(m_document.projectPath() / "vorlen" / "vorlen.modules.js", std::move(then));
}

std::string NRVorlenViewController::rewritePage(std::string html) const
{
    const fs::path project = m_document.projectPath();
    for (const char* file : kCacheBustedFiles) {
        const std::string quoted = std::string("\"") + file + "\"";
        if (html.find(quoted) == std::string::npos)
            continue;
        std::string digest;
        if (std::optional<std::string> md5 = foundation::md5HexOfFile(project / file)) {
            digest = *md5;
        } else {
            engine::LogMessage("preview", 1, "NRVorlenViewController.reload: missing md5 hash at %s", (project / file).c_str());
            const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            char text[64];
            std::snprintf(text, sizeof text, "%f", now - kReferenceDateOffset);
            digest = text;
        }
        html = replaceAll(html, quoted, std::string("\"") + file + "?nocache=" + digest + "\"");
    }
    if (html.find("coffee-script.js") == std::string::npos)
        html += "<script src='vorlen/coffee-script.js'></script>";
    if (html.find("inferencer.js") == std::string::npos)
        html += "<script src='/_server/resources/VorlenTranspiler/inferencer.js'></script>";
    // The program is evaluated into the page, never loaded by it: a page that loads "app.js" itself
    // gets a name that loads nothing. Only a reference to that script is renamed, not "myapp.js".
    static const std::regex appScript(R"(([\"'/=])app\.js(?=[\"'?#>\s]))");
    return std::regex_replace(html, appScript, "$1app.disabled.js");
}

// Reload -------------------------------------------------------------------------------------

void NRVorlenViewController::reload()
{
    m_runner->requestRun();
    const std::optional<std::string>& serverLocalUrl = m_document.serverLocalUrl();
    if (!serverLocalUrl)
        return;
    if (m_isLoading) {
        // The page being made may already be out of date: it is made again once it has loaded.
        m_reloadRequestedWhileLoading = true;
        return;
    }
    m_isLoading = true;
    foundation::launchMark("reload");
    generateVorlenScript();
    generateVorlenModulesScript([this, alive = m_lifetime.handle()] {
        if (!alive.expired())
            loadGeneratedPage();
    });
}

void NRVorlenViewController::loadGeneratedPage()
{
    const std::optional<std::string>& serverLocalUrl = m_document.serverLocalUrl();
    const fs::path project = m_document.projectPath();
    std::optional<std::string> html = readText(project / "index.html");
    if (!serverLocalUrl) {
        // The server went while the modules were built: nothing to load from.
    } else if (!html) {
        // Nothing to load: the previous page stays, and the editor tells why.
        postReport(app::NRDocumentStateUpdate::runtimeError(kMissingIndexMessage, 0, 0));
    } else {
        std::error_code error;
        FileManager::writeFile(project / ".temp.html", rewritePage(*html), foundation::WriteMode::Atomic, error);
        m_webViewController->bridgeHandler = [this, alive = m_lifetime.handle()](const std::string& method, const Json& arguments) {
            if (!alive.expired())
                handleBridgeMethod(method, arguments);
        };
        // With the server's key for the application's own pages: the answer sets it as a cookie,
        // which the page's other requests carry, and the server keeps room for them.
        const std::string key = m_document.server ? m_document.server->pageKey() : std::string();
        m_pageURL = *serverLocalUrl + ".temp.html?reloader=0" + (key.empty() ? "" : "&preview-key=" + key);
        m_pageLoadFailures = 0;
        ++m_pageGeneration;
        loadPage();
    }
    foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr);
    m_isLoading = false;
    if (m_reloadRequestedWhileLoading) {
        m_reloadRequestedWhileLoading = false;
        reload();
    }
}

void NRVorlenViewController::loadPage()
{
    // The new page is not ready until it says so: nothing runs in it meanwhile.
    m_webViewController->resetReadiness();
    m_runner->pageWillLoad();
    foundation::launchMark("load page");
    m_webViewController->loadURL(m_pageURL);
}

void NRVorlenViewController::pageLoadFailed(const std::string& uri, const std::string& message)
{
    // A load this controller replaced or stopped is not a failure of the page; nor is one of
    // another address, or one that ends after the page said it was ready.
    if (message == webkit::WebView::kLoadStoppedMessage || uri != m_pageURL || m_webViewController->isDocumentReady())
        return;
    engine::LogMessage("preview", 1, "The preview page did not load (%s): %s", uri.c_str(), message.c_str());
    if (m_pageLoadFailures < kPageLoadRetries) {
        const dispatch::Seconds pause = kFirstPageRetryDelay * (1 << m_pageLoadFailures);
        ++m_pageLoadFailures;
        dispatch::after(pause, [this, alive = m_lifetime.handle(), generation = m_pageGeneration] {
            // A page written meanwhile has its own load.
            if (!alive.expired() && generation == m_pageGeneration && !m_isLoading)
                loadPage();
        });
        return;
    }
    // The spinner would turn forever: the user is told instead, and a reload tries again.
    revealPage();
    postReport(app::NRDocumentStateUpdate::runtimeError(kPageLoadFailedMessage + message, 0, 0));
}

void NRVorlenViewController::revealPage()
{
    if (std::shared_ptr<NRLayerPanelViewController> panel = m_layerPanel.lock())
        panel->previewPageShown();
    if (!m_progressIndicator)
        return;
    m_progressIndicator->stopAnimation();
    m_progressIndicator->removeFromSuperview();
    m_progressIndicator.reset();
    NRFullScreenView::fadeIn(m_webViewController->webView(), 0.3);
}

void NRVorlenViewController::handleDOMReady(const Json&)
{
    foundation::launchMark("DOM ready");
    revealPage();
    handleUpdateFromDevice();
    if (m_vorlenModuleManager && m_vorlenModuleManager->lastError())
        showModuleBuildError(*m_vorlenModuleManager->lastError(), -1);
    if (m_document.codeEditViewController)
        m_document.codeEditViewController->retranspile();
}

// Bridge --------------------------------------------------------------------------------------

void NRVorlenViewController::handleBridgeMethod(const std::string& method, const Json& arguments)
{
    if (method == "DOMContentLoaded")
        handleDOMReady(arguments);
    if (method == "runtime.error")
        m_runner->handleRuntimeError(arguments);
    if (method == "device:change")
        handleUpdateFromDevice();
    if (method == "change:phoneScale") {
        const Json* scale = foundation::member(arguments, "phoneScale");
        m_device->setPhoneScale(scale && scale->is_number() ? std::optional(scale->get<double>()) : std::nullopt);
    }
    if (method.starts_with("ui:"))
        if (std::shared_ptr<NRLayerPanelViewController> panel = m_layerPanel.lock())
            panel->webViewController().evaluateJavaScript("window._receive(" + webkit::NRWebViewController::toJson(Json(method)) + ", "
                                                          + webkit::NRWebViewController::toJson(arguments) + ")");
}

// Inspector -----------------------------------------------------------------------------------

void NRVorlenViewController::showInspector() { m_webViewController->showInspector(true); }

void NRVorlenViewController::toggleInspector()
{
    if (engine::EventTracker* tracker = engine::eventTracker())
        tracker->trackEvent("app|inspector.toggle", std::nullopt);
    m_webViewController->webView()->setInspectorVisible(!m_webViewController->webView()->isInspectorVisible());
}

void NRVorlenViewController::postReport(const app::NRDocumentStateUpdate& report) const { report.post(&m_document); }

} // namespace preview
