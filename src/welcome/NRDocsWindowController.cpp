/*
 * Connects a documentation page in a web view to the window's toolbar, menu items and callers that
 * want an anchor. Creation runs from make through initialize to loadHtml, which wires the controls
 * and the bridge handler and leaves the window hidden. Two fields carry the search state:
 * m_currentSearch holds the last query sent, and m_searchActive turns true only when the page
 * answers for that query. Stepping through results, the two segments and the find menu items all
 * depend on that flag, so code that changes it must call setEnabled as well.
 */
#include "welcome/NRDocsWindowController.h"

#include "welcome/QKDocsSearchField.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/foundation/Bundle.h"

#include <cstdio>

namespace welcome {

using foundation::Json;
using graphics::Rect;

namespace {
// Used twice, and both places must agree: loadWindow puts the toolbar this far below the top edge,
// and loadHtml makes the web view shorter by the same amount. A content height of 700 gives a
// toolbar at y 660 and a web view 660 high.
constexpr double kToolbarHeight = 40;
// Tags of the find menu items.
constexpr int kShowFindPanel = 1;
constexpr int kFindNext = 2;
constexpr int kFindPrevious = 3;
}

std::shared_ptr<NRDocsWindowController> NRDocsWindowController::sharedInstance()
{
    // Kept for the life of the process: its web view must not go after the toolkit at exit.
    static const auto* shared = new std::shared_ptr<NRDocsWindowController>(make());
    return *shared;
}

OpenAnchorHandler NRDocsWindowController::openAnchorHandler()
{
    // The lambda looks the shared window up when it is called, so handing out the handler does not
    // create the window.
    return [](const std::string& anchor) { sharedInstance()->showInfoForAnchor(anchor); };
}

std::shared_ptr<NRDocsWindowController> NRDocsWindowController::make(std::unique_ptr<webkit::WebEngine> engine)
{
    // Setup is a separate step because loadHtml takes a weak reference to this controller, which
    // needs a shared_ptr that already owns it. The private constructor also rules out make_shared
    // here.
    std::shared_ptr<NRDocsWindowController> controller(new NRDocsWindowController(std::move(engine)));
    controller->initialize();
    return controller;
}

NRDocsWindowController::NRDocsWindowController(std::unique_ptr<webkit::WebEngine> engine)
    : appkit::WindowController(std::string("NRDocsWindowController"))
    , m_engine(std::move(engine))
{
    // These names are the link between controls and methods: loadHtml gives the same strings to
    // setAction, and validateMenuItem compares against them. A changed name must change in each
    // place.
    addAction("newSearch:", [this](appkit::Responder* sender) { newSearch(sender); });
    addAction("previousOrNextPressed:", [this](appkit::Responder* sender) { previousOrNextPressed(sender); });
    addAction("performFindPanelAction:", [this](appkit::Responder* sender) {
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender))
            performFindPanelAction(*item);
    });
    addAction("toolbarDocs:", [this](appkit::Responder*) { toolbarDocs(); });
    addAction("cancelOperation:", [this](appkit::Responder*) { cancelOperation(); });
}

NRDocsWindowController::~NRDocsWindowController()
{
    // The pointer is null if initialize did not get as far as creating the web view controller.
    if (m_webViewController)
        m_webViewController->cleanup();
}

void NRDocsWindowController::initialize()
{
    // m_engine only holds the engine between the constructor and this line, and is null
    // afterwards.
    m_webViewController = std::make_shared<webkit::NRWebViewController>(std::move(m_engine));
    m_webViewController->openLinksInSystemBrowser = true;
    loadHtml();
}

std::shared_ptr<appkit::Window> NRDocsWindowController::loadWindow()
{
    const Rect content(0, 0, 960, 700);
    auto window = std::make_shared<appkit::Window>(content, appkit::WindowStyleTitled | appkit::WindowStyleClosable | appkit::WindowStyleMiniaturizable | appkit::WindowStyleResizable);
    window->setTitle("Documentation");
    auto root = std::make_shared<appkit::View>(content);
    root->setAutoresizesSubviews(true);

    // The toolbar along the top edge: previous/next on the left, the search field on the right.
    m_toolbar = std::make_shared<appkit::View>(Rect(0, content.height() - kToolbarHeight, content.width(), kToolbarHeight));
    // The width stretches and the space below gives way, so a resize keeps the toolbar 40 high and
    // against the top edge.
    m_toolbar->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewMinYMargin);
    m_toolbar->setWantsLayer(true);
    m_toolbar->layer()->backgroundColor = graphics::Color::fromBytes(0xEC, 0xEC, 0xEC);
    auto segments = std::make_shared<appkit::SegmentedControl>(Rect(12, 8, 64, 24), std::vector<std::string> { "\u2039", "\u203A" });
    // With a width of 960 the field runs from x 708 to 948, which leaves 12 at the right, the same
    // margin the segments have at the left. The flexible left margin keeps that gap when the
    // window widens.
    auto search = std::make_shared<QKDocsSearchField>(Rect(content.width() - 252, 8, 240, 24));
    search->setAutoresizingMask(appkit::ViewMinXMargin);
    m_toolbar->addSubview(segments);
    m_toolbar->addSubview(search);
    root->addSubview(m_toolbar);
    // Held weakly, as the view tree owns both controls. Their accessors return null once the views
    // are gone, which is why callers test the result.
    m_searchField = search;
    m_previousNextSegmentedControl = segments;
    window->setContentView(root);
    // Within the screen's visible area, with room for the window manager's title bar, however
    // small the screen.
    appkit::fitAndCenterOnScreen(*window, { 24, 48 });
    return window;
}

void NRDocsWindowController::windowDidLoad()
{
    if (appkit::Window* w = window())
        w->setDelegate(appkit::weakInterface<appkit::WindowDelegate>(*this));
}

void NRDocsWindowController::loadHtml()
{
    // Comes first because loadWindow fills the control pointers that the rest of this method uses.
    appkit::Window* w = window();
    appkit::View* content = w->contentView();
    content->setWantsLayer(true);
    content->layer()->backgroundColor = graphics::Color::white();

    const std::shared_ptr<webkit::WebView>& webView = m_webViewController->webView();
    const Rect bounds = content->bounds();
    webView->setFrame(Rect(bounds.minX(), bounds.minY(), bounds.width(), bounds.height() - kToolbarHeight));
    webView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    content->addSubview(webView);

    const foundation::Bundle& bundle = foundation::Bundle::main();
    // If the bundle lookup finds nothing, the path is put together from the resource directory, so
    // loadFile gets a path either way.
    m_webViewController->loadFile(bundle.pathForResource("native", "html", "VorlenDocs/").value_or(bundle.resourcePath() / "VorlenDocs" / "native.html"));

    if (auto search = searchField()) {
        search->setTarget(this);
        search->setAction("newSearch:");
    }
    if (auto segments = previousNextSegmentedControl()) {
        segments->setTarget(this);
        segments->setAction("previousOrNextPressed:");
    }
    // There are no results to step through until a search has been answered.
    setEnabled(false, 2);

    // The handler is stored in an object this controller owns, so a strong reference would form a
    // cycle and keep both alive. With a weak one, a message arriving after the controller is gone
    // is dropped.
    std::weak_ptr<appkit::Responder> weak = weakReference();
    m_webViewController->bridgeHandler = [weak](const std::string& method, const Json& arguments) {
        if (auto self = weak.lock())
            static_cast<NRDocsWindowController*>(self.get())->receiveBridgeMessage(method, arguments);
    };
    w->orderOut();
}

void NRDocsWindowController::receiveBridgeMessage(const std::string& method, const Json& arguments)
{
    std::fprintf(stderr, "bridge string: %s and data: %s\n", method.c_str(), arguments.dump().c_str());
    if (method != "search")
        return;
    // Answers for an older query are ignored.
    const Json* search = foundation::member(arguments, "search");
    // If "layer" is sent and then "color", the answer for "layer" no longer equals m_currentSearch
    // and changes nothing; the answer for "color" enables stepping. A missing or non-string
    // "search" value, or a search cleared meanwhile, is ignored too.
    if (search && search->is_string() && m_currentSearch && search->get<std::string>() == *m_currentSearch) {
        m_searchActive = true;
        setEnabled(true, 2);
    }
}

void NRDocsWindowController::showInfoForAnchor(const std::string& anchor)
{
    showWindow(nullptr);
    // Captured by value below, since the handler may run long after this call has returned.
    const Json arguments { { "anchor", anchor } };
    if (m_webViewController->isDocumentReady()) {
        m_webViewController->sendBridgeMethod("anchor", arguments);
        return;
    }
    // One pending anchor: a later request replaces it. The slot is emptied once used, so that a
    // later reload of the page does not scroll to an old anchor.
    std::weak_ptr<webkit::NRWebViewController> weakWebView = m_webViewController;
    m_webViewController->documentReadyHandler = [weakWebView, arguments](const Json&) {
        std::shared_ptr<webkit::NRWebViewController> webView = weakWebView.lock();
        if (!webView)
            return;
        webView->sendBridgeMethod("anchor", arguments);
        // Last: this ends the handler itself; nothing of it is touched afterwards.
        webView->documentReadyHandler = nullptr;
    };
}

// Decides by comparing the field's text with m_currentSearch. Entering "opacity" sends a search;
// entering it again steps to the next result, or to the previous one with Shift; emptying the
// field clears the search.
void NRDocsWindowController::newSearch(appkit::Responder* sender)
{
    auto* field = dynamic_cast<appkit::SearchField*>(sender);
    // Senders other than a search field, null included, fall back to the window's own field.
    if (!field)
        field = searchField().get();
    if (!field)
        return;
    const std::string text = field->stringValue();
    // While the page has not yet answered, repeating the same query does nothing: it is neither
    // sent again nor stepped through.
    if (!text.empty() && m_currentSearch && text == *m_currentSearch) {
        if (m_searchActive) {
            if (field->actionModifierFlags() & appkit::ShiftKeyMask)
                previousSearchResult();
            else
                nextSearchResult();
        }
        return;
    }
    if (!text.empty()) {
        // Recorded before the message goes out, so that the answer finds the query it is compared
        // with. The old results stop counting at once.
        m_currentSearch = text;
        m_searchActive = false;
        m_webViewController->sendBridgeMethod("search", Json { { "search", text } });
        setEnabled(false, 2);
        return;
    }
    // The page is told to clear only if a query was recorded, so submitting an empty field twice
    // sends one message.
    if (m_currentSearch) {
        m_currentSearch.reset();
        m_searchActive = false;
        setEnabled(false, 2);
        m_webViewController->sendBridgeMethod("clear");
    }
}

void NRDocsWindowController::previousOrNextPressed(appkit::Responder* sender)
{
    auto* control = dynamic_cast<appkit::SegmentedControl*>(sender);
    if (!control)
        return;
    // Any other index, such as one for no selection, does nothing.
    if (control->selectedSegment() == 0)
        previousSearchResult();
    else if (control->selectedSegment() == 1)
        nextSearchResult();
}

// Returns whether a message was sent, not whether the page found another result.
bool NRDocsWindowController::nextSearchResult()
{
    if (!m_searchActive)
        return false;
    m_webViewController->sendBridgeMethod("next");
    return true;
}

bool NRDocsWindowController::previousSearchResult()
{
    if (!m_searchActive)
        return false;
    m_webViewController->sendBridgeMethod("previous");
    return true;
}

// Does nothing when the control no longer exists or the item number is outside 0 to 2.
void NRDocsWindowController::setEnabled(bool enabled, int toolbarItem)
{
    auto segments = previousNextSegmentedControl();
    if (!segments)
        return;
    if (toolbarItem == 2) {
        segments->setEnabled(enabled, 0);
        segments->setEnabled(enabled, 1);
    } else if (toolbarItem == 0 || toolbarItem == 1) {
        segments->setEnabled(enabled, toolbarItem);
    }
}

// Find next and previous follow the same flag as the segments, so menu and toolbar agree. Unknown
// tags and actions other than the two named here are disabled.
bool NRDocsWindowController::validateMenuItem(const appkit::MenuItem& item) const
{
    if (item.action() == "performFindPanelAction:") {
        if (item.tag() == kShowFindPanel)
            return true;
        if (item.tag() == kFindNext || item.tag() == kFindPrevious)
            return m_searchActive;
        return false;
    }
    return item.action() == "toolbarDocs:";
}

void NRDocsWindowController::performFindPanelAction(const appkit::MenuItem& item)
{
    if (item.tag() == kShowFindPanel) {
        if (appkit::Window* w = window())
            w->makeFirstResponder(searchField().get());
    } else if (item.tag() == kFindNext) {
        nextSearchResult();
    } else if (item.tag() == kFindPrevious) {
        previousSearchResult();
    }
}

// Closing leaves the query and its active flag as they are, so they still hold when the window is
// shown again.
void NRDocsWindowController::toolbarDocs()
{
    close();
}

void NRDocsWindowController::cancelOperation()
{
    close();
}

void NRDocsWindowController::showWindow(appkit::Responder* sender)
{
    appkit::WindowController::showWindow(sender);
    // Focus moves after the base class has shown the window, so typing goes straight to the search
    // field, also when the window was opened at an anchor.
    if (appkit::Window* w = window())
        w->makeFirstResponder(searchField().get());
}

} // namespace welcome
