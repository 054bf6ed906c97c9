#pragma once
// One project window and its document: the window with its toolbar, the main split (left side,
// preview) and the editor split (editor, layer panel) with their four containers; the set-up that
// fills the containers in the order the panes need (editor, then layer panel, then preview); the
// split rules; the toolbar's actions; the close that asks about unsaved changes; and the window
// services the document saves and warns through.

#include "app/ApplicationPlatform.h"
#include "app/document/DocumentAnalytics.h"
#include "app/DocumentPaneFactory.h"
#include "app/document/NRDocument.h"
#include "app/NRDocumentActions.h"
#include "app/document/NRDocumentImport.h"
#include "app/NRDocumentToolbar.h"
#include "app/NRDocumentWindow.h"
#include "app/NRPopUpMenuController.h"
#include "app/NRSplitView.h"
#include "app/document/ProjectServer.h"
#include "app/WelcomeServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class NRDocumentWindowController;

// What a project window needs from the application around it.
struct DocumentEnvironment {
    std::shared_ptr<ProjectServer> server;
    std::shared_ptr<DocumentAnalytics> analytics;
    std::shared_ptr<WelcomeServices> welcome = std::make_shared<WelcomeServices>();
    std::shared_ptr<ApplicationPlatform> platform = std::make_shared<ApplicationPlatform>();
    DocumentPaneFactory* panes = &DocumentPaneFactory::shared();
    foundation::Bundle bundle = foundation::Bundle::main();
    // The application's user defaults: the settings the window reads, and where documents keep
    // what they have told the user. None: the standard defaults.
    foundation::UserDefaults* defaults = nullptr;
    // The user's plug-in folder, and showing it.
    std::function<std::filesystem::path()> pluginsPath = [] { return std::filesystem::path(); };
    std::function<void()> showPluginsPath;
    // Uploads the project and shares its link.
    std::function<void(NRDocumentWindowController&)> share;
    // Makes the import sheet of a project on its first import; none leaves import unavailable.
    std::function<std::shared_ptr<DocumentImportSheet>(NRDocumentWindowController&)> makeImportSheet;
    // The address of a help page ("/mirror" explains mirroring); empty when no help web site is
    // configured, which disables the items that would open one.
    std::function<std::string(const std::string& path)> helpPageURL = [](const std::string&) { return std::string(); };
};

class NRDocumentWindowController : public std::enable_shared_from_this<NRDocumentWindowController> {
public:
    static constexpr graphics::Rect kDefaultContentRect { 120, 120, 1200, 760 };
    static constexpr double kInitialLeftWidth = 720;
    static constexpr double kInitialLayerPanelWidth = 200;
    static constexpr const char* kClickedOnLinkNotification = "QKCodeTextViewClickedOnLinkNotification";
    // Posted by the editor's text view (as object) after every change of its text.
    static constexpr const char* kTextDidChangeNotification = "QKCodeTextViewTextDidChangeNotification";
    // Leads the title of a project with unsaved changes.
    static constexpr const char* kEditedTitleMark = "\u2022 ";

    // A project window for `document` (opened from disk, or untitled with `templatePath` set
    // or not). The window is built, not shown.
    static std::shared_ptr<NRDocumentWindowController> make(DocumentEnvironment environment, std::shared_ptr<NRDocument> document);
    ~NRDocumentWindowController();

    NRDocument& document() const { return *m_document; }
    std::shared_ptr<NRDocument> documentPointer() const { return m_document; }
    NRDocumentWindow& window() const { return *m_window; }
    std::shared_ptr<NRDocumentWindow> windowPointer() const { return m_window; }
    NRDocumentToolbar& toolbar() const { return *m_toolbar; }
    NRSplitView& splitView() const { return *m_splitView; }
    NRSplitView& codeEditSplitView() const { return *m_codeEditSplitView; }
    appkit::View& mainLeftView() const { return *m_mainLeftView; }
    appkit::View& mainRightView() const { return *m_mainRightView; }
    appkit::View& codeEditLeftView() const { return *m_codeEditLeftView; }
    appkit::View& codeEditRightView() const { return *m_codeEditRightView; }
    const std::shared_ptr<DocumentEditorPane>& codeEditViewController() const { return m_editor; }
    const std::shared_ptr<DocumentLayerPanelPane>& layerPanelViewController() const { return m_layerPanel; }
    const std::shared_ptr<DocumentPreviewPane>& vorlenViewController() const { return m_preview; }
    // Turns the project's import results into code.
    NRDocumentImport& documentImport() const { return *m_import; }
    NRPopUpMenuController* deviceScalePopupMenuController() const { return m_scaleController.get(); }
    // The preview's drop target over the whole content view; none when the preview takes no drops.
    const std::shared_ptr<appkit::View>& dragDropView() const { return m_dragDropView; }
    bool centerSplitViewFloored() const { return m_centerSplitViewFloored; }

    void showWindow();
    // Called once the window has closed.
    std::function<void(NRDocumentWindowController&)> didClose;
    bool isClosed() const { return m_closed; }
    // Closes the window, asking first whether to save unsaved changes (Save, Cancel, Don't
    // Save). `answered` learns whether the window closed: false after Cancel, or when the save
    // failed or its panel was cancelled. A request while the question is up waits for its answer.
    void askToClose(std::function<void(bool closed)> answered);
    // Whether the unsaved-changes question is up.
    bool isAskingToClose() const { return m_askingToClose; }
    // Save panels of this window still running (a save copies from the untitled project's folder).
    int runningSavePanels() const { return m_runningSavePanels; }

    // --- Toolbar and menu actions.
    void toolbarRefresh();
    void toolbarOpenUrl();
    void toolbarMirror();
    void toolbarMirrorAction(int tag);
    // The mirror pop-over with the project's address, below the toolbar's "Address" button.
    void toolbarMirrorAddress();
    void toolbarShowServerLogWindow();
    void toolbarShowConsole();
    void toolbarInspect() { toolbarShowConsole(); }
    void toolbarDocs();
    void toolbarFullscreen();
    // Builds the plug-in menu into `menu` (and `toolbarSnippets`).
    void toolbarSnippetMenu(appkit::Menu& menu);
    void toolbarSnippetAdd(int tag);
    void toolbarShare();
    // File ▸ Update Vorlen: the project's runtime library from the configured build server.
    void updateVorlenLibrary();
    void orientationButtonPressed();
    void handButtonPressed();
    // A link clicked in the editor: type 0 a module, type 1 an image.
    void actionTapped(const std::string& name, int type);
    void openModule(const std::string& name);
    void showImage(const std::string& name);
    std::string serverUrl() const;
    // The mirror menu's items (tag, title), separators as tag -1.
    static std::vector<std::pair<int, std::string>> mirrorMenuItems();
    // The help page a mirror menu item opens (the viewer apps' pages, the page about mirroring);
    // empty for the other items.
    static std::string mirrorHelpPage(int tag);
    void buildMirrorMenu(appkit::Menu& menu);
    const std::vector<actions::SnippetEntry>& toolbarSnippets() const { return m_toolbarSnippets; }

    void setDevicePickerEnabled(bool enabled);
    void setHandsEnabled(bool enabled);
    void setOrientationEnabled(bool enabled);
    bool validateAction(const std::string& action) const;

private:
    class WindowServices;
    class SplitDelegate;
    class ScaleDocument;

    NRDocumentWindowController(DocumentEnvironment environment, std::shared_ptr<NRDocument> document);
    void buildWindow();
    void setup();
    void setupToolbar();
    void setupImportHandler();
    void setupDeviceScalePopup();
    void setupDragDrop();
    // Puts the pane's view (or a placeholder) in the container, filling it.
    void placePane(appkit::View& container, std::shared_ptr<appkit::View> view);
    bool windowShouldClose();
    // The project's name, led by kEditedTitleMark while it has unsaved changes.
    void updateTitle();
    void closeWindow();
    void removeTemporaryProjectWhenUnused();
    void perform(const std::string& action, appkit::Responder* sender);
    void showNotFoundAlert(const std::string& name, const std::string& folderButton, const std::filesystem::path& folder);
    void deviceTypeChanged(const foundation::Json& value);

    DocumentEnvironment m_environment;
    std::shared_ptr<NRDocument> m_document;
    std::shared_ptr<NRDocumentWindow> m_window;
    std::shared_ptr<WindowServices> m_services;
    std::shared_ptr<SplitDelegate> m_splitDelegate;
    std::shared_ptr<ScaleDocument> m_scaleDocument;
    std::shared_ptr<NRDocumentToolbar> m_toolbar;
    std::shared_ptr<NRSplitView> m_splitView;
    std::shared_ptr<NRSplitView> m_codeEditSplitView;
    std::shared_ptr<appkit::View> m_mainLeftView, m_mainRightView, m_codeEditLeftView, m_codeEditRightView;
    std::shared_ptr<DocumentEditorPane> m_editor;
    std::shared_ptr<DocumentLayerPanelPane> m_layerPanel;
    std::shared_ptr<DocumentPreviewPane> m_preview;
    std::shared_ptr<NRPopUpMenuController> m_scaleController;
    std::shared_ptr<appkit::View> m_dragDropView;
    std::unique_ptr<NRDocumentImport> m_import;
    std::vector<ProjectSettings::ObserverToken> m_configObservers;
    std::vector<actions::SnippetEntry> m_toolbarSnippets;
    std::optional<uint64_t> m_linkObserver;
    std::optional<uint64_t> m_textObserver;
    // Who waits for the answer of the unsaved-changes question.
    std::vector<std::function<void(bool closed)>> m_closeAnswers;
    bool m_centerSplitViewFloored = false;
    bool m_closed = false;
    bool m_askingToClose = false;
    int m_runningSavePanels = 0;
};

} // namespace app
