#pragma once
// The documentation window: the application's documentation page ("VorlenDocs/native.html") in a
// web view, with a search field and a previous/next control above it. Searching happens in the
// page: the query goes over the web view's bridge, the page answers "search" when it has results,
// and then Return, Shift-Return, the find keys and the control step through them. Other parts of
// the program open the window at an anchor ("layer.opacity", "color.color").
//
// One window per process, created hidden at launch so that the page is loaded before it is needed.

#include "platform/webkit/NRWebViewController.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/WindowController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit { class SegmentedControl; }

namespace welcome {

class QKDocsSearchField;

// What the editor's documentation link calls: shows the documentation window at an anchor.
using OpenAnchorHandler = std::function<void(const std::string& anchor)>;

class NRDocsWindowController : public appkit::WindowController, public appkit::WindowDelegate {
public:
    // The process's one documentation window (main thread; made on first use, with the host's
    // web engine).
    static std::shared_ptr<NRDocsWindowController> sharedInstance();
    // The handler the editor's documentation link gets: `showInfoForAnchor` on the shared window.
    static OpenAnchorHandler openAnchorHandler();
    // A window of its own, on `engine` (the host's when none); `sharedInstance` uses this once.
    static std::shared_ptr<NRDocsWindowController> make(std::unique_ptr<webkit::WebEngine> engine = nullptr);
    ~NRDocsWindowController() override;

    const std::shared_ptr<webkit::NRWebViewController>& webViewController() const { return m_webViewController; }
    const std::optional<std::string>& currentSearch() const { return m_currentSearch; }
    bool searchActive() const { return m_searchActive; }
    std::shared_ptr<QKDocsSearchField> searchField() const { return m_searchField.lock(); }
    std::shared_ptr<appkit::SegmentedControl> previousNextSegmentedControl() const { return m_previousNextSegmentedControl.lock(); }

    void loadHtml();
    void showInfoForAnchor(const std::string& anchor);
    void newSearch(appkit::Responder* sender);
    void previousOrNextPressed(appkit::Responder* sender);
    bool nextSearchResult();
    bool previousSearchResult();
    // Item 2 sets both segments, 0 only "previous", 1 only "next".
    void setEnabled(bool enabled, int toolbarItem);
    bool validateMenuItem(const appkit::MenuItem& item) const;
    void performFindPanelAction(const appkit::MenuItem& item);
    void toolbarDocs();
    void cancelOperation();

    void showWindow(appkit::Responder* sender) override;
    bool acceptsFirstResponder() const override { return true; }

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    explicit NRDocsWindowController(std::unique_ptr<webkit::WebEngine> engine);
    void initialize();
    void receiveBridgeMessage(const std::string& method, const foundation::Json& arguments);

    std::unique_ptr<webkit::WebEngine> m_engine;
    std::shared_ptr<webkit::NRWebViewController> m_webViewController;
    std::optional<std::string> m_currentSearch;
    bool m_searchActive = false;
    std::weak_ptr<QKDocsSearchField> m_searchField;
    std::weak_ptr<appkit::SegmentedControl> m_previousNextSegmentedControl;
    std::shared_ptr<appkit::View> m_toolbar;
};

} // namespace welcome
