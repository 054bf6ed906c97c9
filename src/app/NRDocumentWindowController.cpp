/*
 * Builds one project's window, fills its panes and turns toolbar actions into work on the
 * document, the preview and the editor. make() runs the steps in order: construct, build the
 * window, then set up. Toolbar clicks and menu items arrive at perform() by action name, and the
 * document reaches back through WindowServices for panels, alerts and the title. A close request
 * passes from windowShouldClose() through askToClose() when there are changes, and ends in
 * closeWindow(), which stops the observers and removes the temporary project once no save panel
 * needs it.
 */
#include "app/NRDocumentWindowController.h"

#include "app/NRProgressWindowController.h"
#include "app/NRSplitRules.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/FilePanel.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"

#include <cstdio>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

// Stands in a container whose pane no library has registered yet.
class PanePlaceholderView : public appkit::View {
public:
    using appkit::View::View;
    void drawRect(const graphics::Rect&) override
    {
        // Without a current graphics context there is nothing to draw into, so the call does
        // nothing.
        if (auto* context = graphics::Context::current())
            context->fillRect(bounds(), graphics::Color::fromBytes(0x15, 0x15, 0x17));
    }
    bool isOpaque() const override { return true; }
};

// The content area: the toolbar along the top, the main split below it.
class DocumentContentView : public appkit::View {
public:
    using appkit::View::View;
    void drawRect(const graphics::Rect&) override
    {
        if (auto* context = graphics::Context::current())
            context->fillRect(bounds(), graphics::Color::fromBytes(0x15, 0x15, 0x17));
    }
};

// Makes a view follow its parent in both directions; used for the content view, both split views
// and the panes.
constexpr uint32_t kFill = appkit::ViewWidthSizable | appkit::ViewHeightSizable;

} // namespace

// The window's side of saving and warning: panels and alerts attached to the project window.
class NRDocumentWindowController::WindowServices final : public DocumentWindowServices {
public:
    // The controller owns these services, so they hold it weakly; a strong reference would keep
    // both alive forever. Each call that needs the controller locks it first and copes with it
    // being gone.
    explicit WindowServices(std::weak_ptr<NRDocumentWindowController> owner) : m_owner(std::move(owner)) {}

    void runSavePanel(const SavePanelOptions& options, SavePanelDelegate& delegate,
                      std::function<void(std::optional<fs::path>)> completion) override
    {
        auto owner = m_owner.lock();
        if (!owner) {
            // The caller still gets its answer when the controller is gone: no file chosen, the
            // same as a panel that ended without a choice.
            completion(std::nullopt);
            return;
        }
        appkit::FilePanelOptions panel;
        panel.mode = appkit::FilePanelOptions::Mode::Save;
        panel.prompt = options.prompt;
        panel.proposedName = options.proposedName;
        panel.directory = options.directory;
        panel.allowedFileType = options.allowedFileType;
        // The delegate is the document, which the panel keeps alive while it runs.
        std::shared_ptr<NRDocument> document = owner->m_document;
        SavePanelDelegate* questions = &delegate;
        appkit::FilePanelHooks hooks;
        hooks.shouldEnable = [document, questions](const fs::path& url) { return questions->panelShouldEnableURL(url); };
        hooks.confirmName = [document, questions](const fs::path& directory, const std::string& name) {
            return questions->panelUserEnteredFilename(directory, name, true);
        };
        // Counted before the panel starts, so that a completion that runs early still finds its
        // own panel in the count. While the count is above zero, the temporary project stays on
        // disk even if the window has closed.
        ++owner->m_runningSavePanels;
        std::weak_ptr<NRDocumentWindowController> weakOwner = owner;
        // The session is kept so that showSavePanelAccessoryText() can reach the panel while it is
        // up.
        m_session = appkit::runFilePanel(&owner->window(), panel, std::move(hooks),
                                         [weakOwner, document, completion = std::move(completion)](std::optional<fs::path> chosen) {
            // The answer goes out before the count drops, so whatever the document does within
            // this call still finds its temporary project in place.
            completion(chosen);
            if (auto controller = weakOwner.lock()) {
                --controller->m_runningSavePanels;
                // If the window closed while the panel was up, closeWindow() had to leave the
                // folder behind, and this is the point where it goes.
                controller->removeTemporaryProjectWhenUnused();
            }
        });
    }

    void showSavePanelAccessoryText(const std::string& text) override
    {
        // Text that arrives before a panel was opened or after it ended is dropped.
        if (m_session && m_session->isRunning())
            m_session->setAccessoryText(text);
    }

    void runAlert(const AlertContent& content) override
    {
        auto alert = makeAlert(content);
        alert->runModal();
    }

    void presentSheet(const AlertContent& content, std::function<void(int)> completion) override
    {
        auto owner = m_owner.lock();
        auto alert = makeAlert(content);
        // With no controller or a closed window there is nothing to attach a sheet to, so the
        // alert runs on its own and the caller still gets an answer.
        if (!owner || owner->m_closed) {
            long response = alert->runModal();
            // Callers count buttons from 0 in the order of content.buttons, while the alert counts
            // from FirstButton. The second button answers FirstButton + 1, which becomes 1 here.
            if (completion)
                completion(int(response - appkit::ModalResponse::FirstButton));
            return;
        }
        // The completion captures the alert, which keeps it alive for as long as the sheet is
        // shown, after this method has returned.
        alert->beginSheetModalForWindow(owner->window(), [alert, completion](long response) {
            alert->window().orderOut();
            // The click that answered is still being handled by the alert's window: the alert
            // (which owns that window) goes on the next turn, not in the middle of it.
            dispatch::mainQueue().async([alert] {});
            if (completion)
                completion(int(response - appkit::ModalResponse::FirstButton));
        });
    }

    // The library update's progress: a sheet with a running bar, whose Cancel closes it. The
    // controller is kept until the next update replaces it.
    void showProgressSheet(std::function<void()> cancel) override
    {
        auto owner = m_owner.lock();
        if (!owner || owner->m_closed)
            return;
        // A sheet left from an earlier update is taken down before its controller is replaced;
        // afterwards nothing here could reach it to end it.
        closeProgressSheet();
        m_progress = std::make_shared<NRProgressWindowController>();
        appkit::Window* sheet = m_progress->window();
        sheet->setTitle("Updating Vorlen");
        // The button's action is registered on the new progress controller, which is also the
        // button's target below. Pressing it just calls the caller's cancel; the sheet is taken
        // down when closeProgressSheet() is called.
        m_progress->addAction("closeUpdateVorlenLibrarySheet:", [cancel](appkit::Responder*) {
            if (cancel)
                cancel();
        });
        m_progress->cancelButton->setTarget(m_progress.get());
        m_progress->cancelButton->setAction("closeUpdateVorlenLibrarySheet:");
        m_progress->progressIndicator->setIndeterminate(true);
        m_progress->progressIndicator->startAnimation();
        // Held weakly in the end handler, so the sheet's own handler does not keep its controller
        // alive.
        std::weak_ptr<NRProgressWindowController> progress = m_progress;
        owner->window().beginSheet(*sheet, [progress](long) {
            if (auto shown = progress.lock())
                if (appkit::Window* ended = shown->window())
                    ended->orderOut();
        });
    }

    void closeProgressSheet() override
    {
        // Asking an unloaded controller for its window would create one just to close it, so this
        // returns early. It also makes the call harmless before any update has run.
        if (!m_progress || !m_progress->isWindowLoaded())
            return;
        m_progress->progressIndicator->stopAnimation();
        appkit::Window* sheet = m_progress->window();
        // An attached sheet is ended through its parent, whose end handler then orders it out. A
        // sheet that has no parent is ordered out directly.
        if (appkit::Window* parent = sheet->sheetParent())
            parent->endSheet(*sheet);
        else
            sheet->orderOut();
    }

    void revealFile(const fs::path& file) override
    {
        if (auto owner = m_owner.lock(); owner && owner->m_environment.platform)
            owner->m_environment.platform->revealFile(file);
    }

    void setRepresentedPath(const fs::path&) override
    {
        // The path itself is ignored: the title is rebuilt from the document, so both this call
        // and a change of the edited state lead to the same update.
        if (auto owner = m_owner.lock())
            owner->updateTitle();
    }

    void documentEditedChanged(bool) override
    {
        if (auto owner = m_owner.lock())
            owner->updateTitle();
    }

    void setHandsEnabled(bool enabled) override
    {
        if (auto owner = m_owner.lock())
            owner->setHandsEnabled(enabled);
    }

private:
    // Shared by the modal and the sheet path. Buttons are added in list order, and the button
    // numbers handed to completions depend on that order.
    static std::shared_ptr<appkit::Alert> makeAlert(const AlertContent& content)
    {
        auto alert = std::make_shared<appkit::Alert>();
        alert->setMessageText(content.message);
        alert->setInformativeText(content.informativeText);
        switch (content.style) {
        case AlertContent::Style::Warning: alert->setAlertStyle(appkit::Alert::Style::Warning); break;
        case AlertContent::Style::Critical: alert->setAlertStyle(appkit::Alert::Style::Critical); break;
        case AlertContent::Style::Informational: alert->setAlertStyle(appkit::Alert::Style::Informational); break;
        }
        for (const std::string& button : content.buttons)
            alert->addButtonWithTitle(button);
        return alert;
    }

    std::weak_ptr<NRDocumentWindowController> m_owner;
    std::shared_ptr<appkit::FilePanelSession> m_session;
    std::shared_ptr<NRProgressWindowController> m_progress;
};

// Both split views ask the window's rules through here.
class NRDocumentWindowController::SplitDelegate final : public NRSplitViewDelegate {
public:
    // A plain reference is enough while the controller lives, since the controller owns this
    // delegate.
    explicit SplitDelegate(NRDocumentWindowController& owner) : m_owner(owner) {}

    // Tells the two split views apart by address, because one delegate serves both. The result
    // picks the rule set in the split functions; a view that is neither gets Other.
    split::Which which(NRSplitView& view) const
    {
        if (&view == m_owner.m_splitView.get())
            return split::Which::Main;
        if (&view == m_owner.m_codeEditSplitView.get())
            return split::Which::Editor;
        return split::Which::Other;
    }

    // The proposed coordinate is ignored: the limit depends on which split view asks.
    double constrainMinCoordinate(NRSplitView& view, double) override { return split::minCoordinate(which(view)); }
    double constrainMaxCoordinate(NRSplitView& view, double) override
    {
        split::Which kind = which(view);
        // The editor split asks for this limit while its divider is being placed, so the layer
        // panel button is refreshed along with it.
        if (kind == split::Which::Editor && m_owner.m_editor)
            m_owner.m_editor->updateLayerPanelButton();
        return split::maxCoordinate(kind, view.bounds().width());
    }
    double constrainSplitPosition(NRSplitView& view, double proposed) override
    {
        // The rules see the left side's current width and whether the layer panel is moving, and
        // answer with the position to use plus whether the button needs a refresh. The button is
        // refreshed before the position is returned.
        split::PositionAnswer answer = split::constrainSplitPosition(which(view), proposed, leftSideWidth(), animating());
        if (answer.updatesLayerPanelButton && m_owner.m_editor)
            m_owner.m_editor->updateLayerPanelButton();
        return answer.position;
    }
    bool resizeSubviewsWithOldSize(NRSplitView& view, graphics::Size oldSize) override
    {
        appkit::View* first = view.firstSubview();
        appkit::View* last = view.lastSubview();
        // Two panes are needed to share out the width; with either missing, this lays nothing out
        // and answers false.
        if (!first || !last)
            return false;
        split::Which kind = which(view);
        double width = view.frame().width();
        double height = view.frame().height();
        // The view's own frame is already at the new width here, while the two panes still have
        // their old widths. The old total comes in through oldSize, so the rules can work out how
        // much was gained or lost.
        split::ResizeWidths widths { width, first->frame().width(), last->frame().width() };
        split::ResizeResult result = split::resize(kind, oldSize.width, widths, m_owner.m_centerSplitViewFloored, leftSideWidth(), animating());
        // The flag is stored on the controller because the next resize needs it as input; dropping
        // it would make each resize start without knowing what the last one did.
        m_owner.m_centerSplitViewFloored = result.centerSplitViewFloored;
        if (result.updatesLayerPanelButton && m_owner.m_editor)
            m_owner.m_editor->updateLayerPanelButton();
        // The first pane gets the computed position as its width and the last pane the rest, so
        // they meet with no gap. With a width of 1000 and a position of 400, the first covers 0 to
        // 400 and the last starts at 400 and is 600 wide.
        first->setFrame({ 0, 0, result.position, height });
        last->setFrame({ result.position, 0, width - result.position, height });
        return true;
    }

private:
    // Answers 0 when there is no left side yet, so the rules can be asked at any stage.
    double leftSideWidth() const { return m_owner.m_mainLeftView ? m_owner.m_mainLeftView->bounds().width() : 0; }
    bool animating() const { return m_owner.m_editor && m_owner.m_editor->layerInspectorIsAnimating(); }
    NRDocumentWindowController& m_owner;
};

// The scale pop-up writes into the document's settings.
class NRDocumentWindowController::ScaleDocument final : public NRPopUpMenuDocument {
public:
    explicit ScaleDocument(std::shared_ptr<NRDocument> document) : m_document(std::move(document)) {}
    ProjectSettings& config() override { return m_document->config(); }

private:
    std::shared_ptr<NRDocument> m_document;
};

std::shared_ptr<NRDocumentWindowController> NRDocumentWindowController::make(DocumentEnvironment environment, std::shared_ptr<NRDocument> document)
{
    // The constructor is called through new because it is not open to make_shared. The remaining
    // steps run after the shared pointer exists: they call weak_from_this(), which gives an empty
    // reference inside a constructor.
    std::shared_ptr<NRDocumentWindowController> controller(new NRDocumentWindowController(std::move(environment), std::move(document)));
    controller->m_services = std::make_shared<WindowServices>(controller);
    controller->buildWindow();
    controller->setup();
    return controller;
}

NRDocumentWindowController::NRDocumentWindowController(DocumentEnvironment environment, std::shared_ptr<NRDocument> document)
    : m_environment(std::move(environment))
    , m_document(std::move(document))
{
}

// Covers a controller that goes away without closeWindow() having run; after a normal close both
// observer tokens are already empty. The window's callbacks are cleared because someone else may
// still hold the window.
NRDocumentWindowController::~NRDocumentWindowController()
{
    if (m_linkObserver)
        foundation::NotificationCenter::defaultCenter().removeObserver(*m_linkObserver);
    if (m_textObserver)
        foundation::NotificationCenter::defaultCenter().removeObserver(*m_textObserver);
    if (m_window) {
        m_window->shouldClose = nullptr;
        m_window->didClose = nullptr;
    }
}

void NRDocumentWindowController::buildWindow()
{
    m_window = std::make_shared<NRDocumentWindow>(kDefaultContentRect);
    graphics::Rect content { 0, 0, kDefaultContentRect.width(), kDefaultContentRect.height() };
    auto documentView = std::make_shared<DocumentContentView>(content);
    documentView->setAutoresizingMask(kFill);
    m_window->setContentView(documentView);
    m_window->setBackgroundColor(graphics::Color::fromBytes(0xFF, 0xFF, 0xFF));
    updateTitle();

    double toolbarHeight = NRDocumentToolbar::kHeight;
    // The vertical origin is at the bottom, so the toolbar's y is the content height less its own.
    // For content 800 high and a toolbar of 40, the toolbar sits at y 760 and the split below it
    // is 760 high.
    m_toolbar = std::make_shared<NRDocumentToolbar>(graphics::Rect { 0, content.height() - toolbarHeight, content.width(), toolbarHeight });
    documentView->addSubview(m_toolbar);

    graphics::Rect splitFrame { 0, 0, content.width(), content.height() - toolbarHeight };
    m_splitView = std::make_shared<NRSplitView>(splitFrame);
    m_splitView->setAutoresizingMask(kFill);
    m_mainLeftView = std::make_shared<appkit::View>(graphics::Rect { 0, 0, kInitialLeftWidth, splitFrame.height() });
    m_mainRightView = std::make_shared<appkit::View>(
        graphics::Rect { kInitialLeftWidth, 0, splitFrame.width() - kInitialLeftWidth, splitFrame.height() });
    m_splitView->addSubview(m_mainLeftView);
    m_splitView->addSubview(m_mainRightView);
    documentView->addSubview(m_splitView);

    // The editor split lies inside the main split's left side, so its two panes share the left
    // width: the code gets what the layer panel leaves. A left side of 700 with a panel of 250
    // would leave 450 for the code.
    double editorWidth = kInitialLeftWidth - kInitialLayerPanelWidth;
    m_codeEditSplitView = std::make_shared<NRSplitView>(m_mainLeftView->bounds());
    m_codeEditSplitView->setAutoresizingMask(kFill);
    m_codeEditLeftView = std::make_shared<appkit::View>(graphics::Rect { 0, 0, editorWidth, splitFrame.height() });
    m_codeEditRightView = std::make_shared<appkit::View>(graphics::Rect { editorWidth, 0, kInitialLayerPanelWidth, splitFrame.height() });
    m_codeEditSplitView->addSubview(m_codeEditLeftView);
    m_codeEditSplitView->addSubview(m_codeEditRightView);
    m_mainLeftView->addSubview(m_codeEditSplitView);

    // Set after both split views and their panes are in place, so that the delegate can recognise
    // each view by its pointer when it is asked.
    m_splitDelegate = std::make_shared<SplitDelegate>(*this);
    m_splitView->setDelegate(m_splitDelegate);
    m_codeEditSplitView->setDelegate(m_splitDelegate);

    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    // Both callbacks hold the controller weakly, since the controller owns the window that stores
    // them. If the controller is gone, the close is allowed, so the window cannot get stuck open.
    m_window->shouldClose = [weakSelf] {
        auto self = weakSelf.lock();
        return !self || self->windowShouldClose();
    };
    m_window->didClose = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->closeWindow();
    };
}

void NRDocumentWindowController::setupImportHandler()
{
    // The import handler works on the document and reaches the controller through the callbacks
    // set below. They are all in place before its own setup runs at the end.
    m_import = std::make_unique<NRDocumentImport>(*m_document);
    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    if (m_environment.makeImportSheet) {
        // The factory is copied into the callback, but the controller is passed to it on each call
        // and a null sheet is returned once that controller is gone.
        m_import->makeImportWindowController = [weakSelf, make = m_environment.makeImportSheet]() -> std::shared_ptr<DocumentImportSheet> {
            auto self = weakSelf.lock();
            return self ? make(*self) : nullptr;
        };
    }
    m_import->insertSnippet = [weakSelf](const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop) {
        if (auto self = weakSelf.lock(); self && self->m_editor)
            self->m_editor->insertSnippetNamed(name, context, ifNotContains, onTop);
    };
    m_import->trackPageEvent = [weakSelf](const std::string& event) {
        if (auto self = weakSelf.lock(); self && self->m_environment.analytics)
            self->m_environment.analytics->trackEvent(event, std::nullopt);
    };
    m_import->toolbarRefresh = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->toolbarRefresh();
    };
    m_import->setupImportHandler();
}

void NRDocumentWindowController::setupDragDrop()
{
    appkit::View* content = m_window->contentView();
    // Needs the preview, which makes the view, and does nothing if one was already added; a second
    // one would stack on top of the first.
    if (!m_preview || !content || m_dragDropView)
        return;
    m_dragDropView = m_preview->makeDragDropView(content->bounds());
    // On top of everything, so that a drag anywhere over the window reaches it; it lets clicks
    // and keys through to the views below.
    if (m_dragDropView)
        content->addSubview(m_dragDropView);
}

// Puts a view into its container and makes it follow the container's size. A null view is replaced
// by a dark placeholder, so the window can be shown with panes missing.
void NRDocumentWindowController::placePane(appkit::View& container, std::shared_ptr<appkit::View> view)
{
    if (!view)
        view = std::make_shared<PanePlaceholderView>();
    view->setFrame(container.bounds());
    view->setAutoresizingMask(kFill);
    container.addSubview(std::move(view));
}

// Connects the document to its surroundings, creates the panes and starts the project. The order
// matters: services first, then the editor, the preview and the layer panel, then the toolbar and
// settings observers, and the project last, when everything it may notify is in place.
void NRDocumentWindowController::setup()
{
    NRDocument& document = *m_document;
    document.server = m_environment.server;
    document.analytics = m_environment.analytics;
    document.window = m_services;
    // The environment may leave the defaults unset; the shared standard ones are used then.
    document.userDefaults = m_environment.defaults ? m_environment.defaults : &foundation::UserDefaults::standard();

    // The editor first: the layer panel and the preview reach its text view while they set up.
    if (!m_editor) {
        // A pane that already exists is kept. Without a pane library the pointer stays null, and
        // code elsewhere in this controller checks for that before use.
        m_editor = m_environment.panes ? m_environment.panes->makeEditor(document) : nullptr;
        document.codeEditViewController = m_editor;
        placePane(*m_codeEditLeftView, m_editor ? m_editor->view() : nullptr);
    }
    // The preview before the layer panel: the panel's page runs in the preview page's process.
    const bool madePreview = !m_preview;
    if (madePreview) {
        m_preview = m_environment.panes ? m_environment.panes->makePreview(document) : nullptr;
        document.vorlenViewController = m_preview;
        placePane(*m_mainRightView, m_preview ? m_preview->view() : nullptr);
    }
    if (!m_layerPanel) {
        m_layerPanel = m_environment.panes ? m_environment.panes->makeLayerPanel(document) : nullptr;
        placePane(*m_codeEditRightView, m_layerPanel ? m_layerPanel->view() : nullptr);
    }
    if (madePreview && m_preview)
        m_preview->setLayerPanel(m_layerPanel);

    setupToolbar();
    setupDragDrop();
    setupImportHandler();
    setupDeviceScalePopup();
    // The project itself: an untitled one gets its temporary folder and mount, the editor its
    // text, then the settings, the version check and the backup timer.
    document.setupProject();

    if (m_editor) {
        if (const void* textView = m_editor->textViewObject()) {
            std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
            // Registered for this editor's own text view, so that clicks in another project's
            // editor are not answered by this window.
            m_linkObserver = foundation::NotificationCenter::defaultCenter().addObserver(
                kClickedOnLinkNotification, textView, [weakSelf](const foundation::Notification& notification) {
                    auto self = weakSelf.lock();
                    const foundation::Json& info = notification.userInfo;
                    if (!self || !info.is_object())
                        return;
                    auto name = info.find("name");
                    auto type = info.find("type");
                    // The name must be a string and the type an integer. A notification lacking
                    // either is ignored, because reading a value of another kind would throw.
                    if (name != info.end() && name->is_string() && type != info.end() && type->is_number_integer())
                        self->actionTapped(name->get<std::string>(), type->get<int>());
                });
            // Typing, undo and redo tell the document whether the text still matches the file.
            m_textObserver = foundation::NotificationCenter::defaultCenter().addObserver(
                kTextDidChangeNotification, textView, [weakSelf](const foundation::Notification&) {
                    // The closed check keeps late text changes from marking a document that has
                    // already been cleaned up.
                    if (auto self = weakSelf.lock(); self && !self->m_closed)
                        self->m_document->programTextDidChange();
                });
        }
    }
}

void NRDocumentWindowController::setupToolbar()
{
    NRDocumentToolbar& bar = *m_toolbar;
    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    // One entry point for the whole bar: the button's action name is passed on to perform(), which
    // does the choosing.
    bar.perform = [weakSelf](const std::string& action, appkit::Responder* sender) {
        if (auto self = weakSelf.lock())
            self->perform(action, sender);
    };
    bar.addButton("toolbarRefresh:", "Refresh");
    bar.addButton("toolbarOpenUrl:", "Open in Browser");
    NRMenuButton* mirror = bar.addMenuButton("toolbarMirror:", "Mirror");
    // The menu is built anew each time it opens, so it reflects whether the project has been saved
    // by then. The plugins menu below does the same to pick up changed folders.
    mirror->willOpen = [weakSelf](NRMenuButton& button) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto menu = std::make_shared<appkit::Menu>();
        self->buildMirrorMenu(*menu);
        button.setMenu(menu);
    };
    bar.addButton("toolbarMirrorAddress:", "Address");
    NRMenuButton* snippets = bar.addMenuButton("toolbarSnippetMenu:", "Plugins");
    snippets->willOpen = [weakSelf](NRMenuButton& button) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto menu = std::make_shared<appkit::Menu>();
        self->toolbarSnippetMenu(*menu);
        button.setMenu(menu);
    };
    bar.addButton("toolbarDeviceSettingsMenu:", "Device");
    // This name is how setupDeviceScalePopup() and deviceTypeChanged() find the pop-up again, so
    // it has to match in all three places.
    bar.addPopUpButton("deviceScale")->setToolTip("Scale");
    bar.addButton("orientationButtonPressed:", "Rotate");
    bar.addButton("handButtonPressed:", "Hand");
    bar.addButton("toolbarFullscreen:", "Full Screen");
    bar.addButton("toolbarImport:", "Import");
    bar.addButton("toolbarShare:", "Share");
    bar.addButton("toolbarDocs:", "Docs");
    bar.addButton("toolbarShowConsole:", "Console");
    bar.addButton("toolbarShowServerLogWindow:", "Server Log");
}

// Maps an action name to its method. Names not listed do nothing; menu actions need a MenuItem as
// sender, because its tag says which entry was chosen, and are ignored with any other sender.
void NRDocumentWindowController::perform(const std::string& action, appkit::Responder* sender)
{
    if (action == "toolbarRefresh:")
        toolbarRefresh();
    else if (action == "toolbarOpenUrl:")
        toolbarOpenUrl();
    else if (action == "toolbarDeviceSettingsMenu:") {
        // The menu opens with its first item just below the button.
        if (auto* control = dynamic_cast<appkit::View*>(sender); control && m_preview) {
            // Converted to window coordinates, with y growing upwards, so subtracting 5 places the
            // menu just under the button: a lower edge at 560 gives 555.
            graphics::Rect rect = control->convertRectToView(control->bounds(), nullptr);
            m_preview->showDeviceMenu(rect.minX(), rect.minY() - 5);
        }
    } else if (action == "toolbarMirrorAddress:")
        toolbarMirrorAddress();
    else if (action == "orientationButtonPressed:")
        orientationButtonPressed();
    else if (action == "handButtonPressed:")
        handButtonPressed();
    else if (action == "toolbarFullscreen:")
        toolbarFullscreen();
    else if (action == "toolbarShare:")
        toolbarShare();
    else if (action == "toolbarImport:")
        m_import->toolbarImport();
    else if (action == "toolbarDocs:")
        toolbarDocs();
    else if (action == "toolbarShowConsole:")
        toolbarShowConsole();
    else if (action == "toolbarShowServerLogWindow:")
        toolbarShowServerLogWindow();
    else if (action == "toolbarMirrorAction:") {
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender))
            toolbarMirrorAction(item->tag());
    } else if (action == "toolbarSnippetAdd:") {
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender))
            toolbarSnippetAdd(item->tag());
    } else if (action == "showPluginsPath:") {
        if (m_environment.showPluginsPath)
            m_environment.showPluginsPath();
    }
}

void NRDocumentWindowController::updateVorlenLibrary()
{
    const foundation::UserDefaults& defaults = m_environment.defaults ? *m_environment.defaults : foundation::UserDefaults::standard();
    // The server address is worked out again for each update, so a changed user default takes
    // effect without reopening the project.
    m_document->libraryServerURL = LibraryUpdate::configuredServerURL(defaults, m_environment.bundle);
    m_document->updateVorlenLibrary();
}

void NRDocumentWindowController::setupDeviceScalePopup()
{
    auto* button = dynamic_cast<appkit::PopUpButton*>(m_toolbar->item("deviceScale"));
    if (!button)
        return;
    // The controller wants shared ownership of the pop-up, while the toolbar lookup gives a plain
    // pointer. The static cast is sound because the dynamic cast above has already proved the
    // type.
    auto popUp = std::static_pointer_cast<appkit::PopUpButton>(button->weakReference().lock());
    m_scaleController = std::make_shared<NRPopUpMenuController>(popUp, actions::deviceScaleEntries());
    m_scaleDocument = std::make_shared<ScaleDocument>(m_document);
    m_scaleController->document = m_scaleDocument;
    // A starting choice for the time before the settings say otherwise; the observer below moves
    // the selection when the deviceScale setting changes.
    m_scaleController->selectItemWithName("Fit");

    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    ProjectSettings& config = m_document->config();
    // The tokens are collected so that closeWindow() can remove these observers from the settings.
    // Both are registered before setupProject() runs.
    m_configObservers.push_back(config.addObserver("deviceScale", [weakSelf](const std::string&, const foundation::Json& value) {
        if (auto self = weakSelf.lock(); self && self->m_scaleController)
            self->m_scaleController->selectItemWithKey("value", actions::scaleValueToSelect(value));
    }));
    m_configObservers.push_back(config.addObserver("deviceType", [weakSelf](const std::string&, const foundation::Json& value) {
        if (auto self = weakSelf.lock())
            self->deviceTypeChanged(value);
    }));
}

void NRDocumentWindowController::deviceTypeChanged(const foundation::Json& value)
{
    // A value that is not a string counts as an empty device name. The preview decides which
    // devices are full screen; without a preview, just the literal name "fullscreen" does.
    std::string device = value.is_string() ? value.get<std::string>() : std::string();
    bool fullscreen = m_preview ? m_preview->deviceIsFullscreen(device) : device == "fullscreen";
    // A full-screen device has no scale to choose, so the pop-up follows the device both ways.
    // Rotation is switched off here but not back on.
    if (auto* scale = m_toolbar->item("deviceScale"))
        scale->setEnabled(!fullscreen);
    if (fullscreen)
        setOrientationEnabled(false);
}

void NRDocumentWindowController::showWindow()
{
    m_window->makeKeyAndOrderFront();
}

void NRDocumentWindowController::updateTitle()
{
    // The window may not exist yet when the document reports a change; buildWindow() sets the
    // title itself once it does.
    if (m_window)
        m_window->setTitle((m_document->isDocumentEdited() ? std::string(kEditedTitleMark) : std::string()) + m_document->displayName());
}

// Answers the window's close request. While a save is running the answer is no; without changes it
// is yes. With unsaved changes it opens the question and answers no for now, and the window is
// closed later with closeNow() depending on the reply.
bool NRDocumentWindowController::windowShouldClose()
{
    if (m_closed)
        return false;
    if (!m_document->isDocumentEdited() || m_document->isSaving())
        return !m_document->isSaving();
    askToClose(nullptr);
    return false;
}

// Closes the project, asking first if there are changes, and tells the caller whether it closed. A
// window that is already closed answers true at once, and so does one with nothing to save.
// Otherwise the callback joins a list, so several requests can share a single question.
void NRDocumentWindowController::askToClose(std::function<void(bool closed)> answered)
{
    if (m_closed) {
        if (answered)
            answered(true);
        return;
    }
    if (!m_document->isDocumentEdited() && !m_document->isSaving()) {
        m_window->closeNow();
        if (answered)
            answered(true);
        return;
    }
    if (answered)
        m_closeAnswers.push_back(std::move(answered));
    // While the question is on screen, a second request must not open another sheet; its callback
    // is already in the list and is answered with the others.
    if (m_askingToClose || m_document->isSaving())
        return;
    m_askingToClose = true;
    AlertContent question;
    question.message = "Do you want to save the changes made to the project \u201C" + m_document->displayName() + "\u201D?";
    question.informativeText = "Your changes will be lost if you don't save them.";
    // The order matters: the reply comes back as an index, so 0 is Save, 1 is Cancel and 2 is
    // Don't Save in the handler below.
    question.buttons = { "Save", "Cancel", "Don't Save" };
    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    auto tell = [weakSelf](bool closed) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The list is emptied before anyone is called. A callback that asks to close again then
        // adds to a fresh list instead of changing the one being walked.
        auto waiting = std::exchange(self->m_closeAnswers, {});
        for (auto& answer : waiting)
            answer(closed);
    };
    m_services->presentSheet(question, [weakSelf, tell](int button) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Cleared before acting on the reply, so that after Cancel or a failed save the next close
        // request can ask again.
        self->m_askingToClose = false;
        if (button == 0) {
            // Saving finishes later, so the controller is locked again in the answer. The window
            // closes when the save worked; a failed or abandoned save leaves it open and the
            // waiting callers hear false.
            self->m_document->saveDocumentWithDelegate([weakSelf, tell](bool saved) {
                auto again = weakSelf.lock();
                if (again && saved)
                    again->m_window->closeNow();
                tell(saved);
            });
        } else if (button == 2) {
            // closeNow() is needed here: the document still has changes, so close() would come
            // back to the same question.
            self->m_window->closeNow();
            tell(true);
        } else {
            // Cancel: the project stays open with its backups and watcher running.
            tell(false);
        }
    });
}

void NRDocumentWindowController::closeWindow()
{
    if (m_closed)
        return;
    // Set before anything is torn down, so that a second call made during the teardown returns at
    // once and late callbacks see the window as closed.
    m_closed = true;
    // The close goes ahead: only now do the timers, observers and watcher stop.
    m_document->cleanup();
    // The document can outlive this window, so the observers are taken off its settings rather
    // than left behind.
    ProjectSettings& config = m_document->config();
    for (auto token : m_configObservers)
        config.removeObserver(token);
    m_configObservers.clear();
    if (m_linkObserver) {
        foundation::NotificationCenter::defaultCenter().removeObserver(*m_linkObserver);
        m_linkObserver.reset();
    }
    if (m_textObserver) {
        foundation::NotificationCenter::defaultCenter().removeObserver(*m_textObserver);
        m_textObserver.reset();
    }
    // The pop-up may still be alive for a moment; without its handler a late selection has no
    // effect through it.
    if (m_scaleController)
        m_scaleController->changeHandler = nullptr;
    removeTemporaryProjectWhenUnused();
    // The didClose handler may release the last reference to this controller. Holding one here
    // keeps it valid until the call has returned.
    auto keep = shared_from_this();
    if (didClose)
        didClose(*this);
}

// Called both when the window closes and when a save panel ends; the later of the two does the
// removal. If the window closes with one panel up, the count is 1 and the folder stays; when that
// panel ends the count is 0 and it goes. A failed removal is logged and does not hold up the
// close.
void NRDocumentWindowController::removeTemporaryProjectWhenUnused()
{
    if (!m_closed || m_runningSavePanels > 0)
        return;
    std::error_code error;
    m_document->removeTemporaryProject(error);
    if (error)
        std::fprintf(stderr, "Could not remove the temporary project %s: %s\n", m_document->temporaryPath().c_str(), error.message().c_str());
}

// --- Actions.

std::string NRDocumentWindowController::serverUrl() const
{
    std::string local = m_document->serverLocalUrl().value_or("");
    // The local address is combined with the machine's current network addresses on each call, so
    // the result follows a change of network.
    return actions::serverUrl(local, m_environment.platform->interfaceAddresses());
}

void NRDocumentWindowController::toolbarRefresh()
{
    if (m_preview)
        m_preview->reload();
}

void NRDocumentWindowController::toolbarOpenUrl()
{
    // An untitled project is saved first and the browser is not opened in the same step; the user
    // presses the button again once it has a place of its own.
    if (!m_document->isSaved()) {
        m_document->saveDocument();
        return;
    }
    m_environment.platform->openURL(serverUrl(), false);
}

void NRDocumentWindowController::toolbarMirror()
{
    if (!m_document->isSaved())
        m_document->saveDocument();
}

void NRDocumentWindowController::toolbarMirrorAddress()
{
    // An untitled project has no address of its own yet: it is saved first.
    if (!m_document->isSaved()) {
        m_document->saveDocument();
        return;
    }
    appkit::Control* button = m_toolbar->item("toolbarMirrorAddress:");
    // The popover is placed by the button's frame, which is given in its parent's coordinates, so
    // the parent is needed as well as the button.
    if (!m_preview || !button || !button->superview())
        return;
    std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
    // The address is passed as a function rather than a string, so it can be worked out when it is
    // needed. It gives nothing once the controller is gone or while the project has no local
    // address.
    m_preview->showMirrorPopover(button->frame(), *button->superview(), [weakSelf]() -> std::optional<std::string> {
        auto self = weakSelf.lock();
        if (!self || !self->m_document->serverLocalUrl())
            return std::nullopt;
        return self->serverUrl();
    }, m_environment.helpPageURL("/mirror"));
}

// Pairs of tag and title in menu order. A tag of -1 stands for a separator; the others are the
// numbers that toolbarMirrorAction() switches on, so a tag changed here must change there and in
// mirrorHelpPage() too.
std::vector<std::pair<int, std::string>> NRDocumentWindowController::mirrorMenuItems()
{
    return { { 0, "Vorlen Viewer for Android" }, { 1, "Vorlen Viewer for iPhone" }, { 2, "Vorlen Viewer for iPad" }, { -1, "" },
             { 3, "Open in Browser" }, { 4, "Copy Link" }, { -1, "" }, { 5, "How Does Mirror Work?" }, { -1, "" } };
}

void NRDocumentWindowController::buildMirrorMenu(appkit::Menu& menu)
{
    // An untitled project is saved first; its menu waits for the next press.
    if (!m_document->isSaved()) {
        toolbarMirror();
        return;
    }
    for (const auto& [tag, title] : mirrorMenuItems()) {
        if (tag < 0) {
            menu.addItem(appkit::MenuItem::separatorItem());
            continue;
        }
        appkit::MenuItem* item = menu.addItem(title, "toolbarMirrorAction:", "");
        item->setTag(tag);
        // The toolbar is the target because it can run named actions; the handler for this one is
        // registered below.
        item->setTarget(m_toolbar.get());
        // The viewer apps' pages and the page about mirroring are on the help web site.
        if (const std::string page = mirrorHelpPage(tag); !page.empty())
            item->setEnabled(!m_environment.helpPageURL(page).empty());
    }
    // The menu is rebuilt at each opening but the toolbar stays the same, so the action is
    // registered on the first pass and found on later ones.
    if (!m_toolbar->respondsToAction("toolbarMirrorAction:")) {
        std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
        m_toolbar->addAction("toolbarMirrorAction:", [weakSelf](appkit::Responder* sender) {
            if (auto self = weakSelf.lock())
                self->perform("toolbarMirrorAction:", sender);
        });
    }
}

// Gives the help page for a menu tag. Tags 3 and 4, the browser and the link, have no page, and
// neither do separators.
std::string NRDocumentWindowController::mirrorHelpPage(int tag)
{
    switch (tag) {
    case 0: return "/mirror/android";
    case 1: return "/mirror/iphone";
    case 2: return "/mirror/ipad";
    case 5: return "/mirror";
    default: return {};
    }
}

void NRDocumentWindowController::toolbarMirrorAction(int tag)
{
    switch (tag) {
    case 0:
    case 1:
    case 2:
    case 5:
        // Without a configured help site the address is empty and nothing is opened, matching the
        // disabled menu item.
        if (const std::string url = m_environment.helpPageURL(mirrorHelpPage(tag)); !url.empty())
            m_environment.platform->openURL(url, false);
        break;
    case 3:
        // Saving is started before the address is opened, so that the browser is sent to the
        // project after its latest text was handed to the save.
        m_document->saveDocument();
        m_environment.platform->openURL(serverUrl(), false);
        break;
    case 4:
        // Same order as above: save, then publish the address.
        m_document->saveDocument();
        // The old contents are cleared first, so other kinds of data from an earlier copy do not
        // remain beside the new text.
        appkit::Pasteboard::general().clearContents();
        appkit::Pasteboard::general().setString(serverUrl());
        break;
    default: break;
    }
}

void NRDocumentWindowController::toolbarShowServerLogWindow()
{
    if (m_preview)
        m_preview->showServerLogWindow();
}

void NRDocumentWindowController::toolbarShowConsole()
{
    if (m_preview)
        m_preview->showInspector();
}

void NRDocumentWindowController::toolbarDocs() { m_environment.welcome->showDocsWindow(); }

// Switches the preview in or out of full screen. Entering is reported to analytics and leaving is
// not.
void NRDocumentWindowController::toolbarFullscreen()
{
    if (m_preview && m_preview->isInFullScreenMode()) {
        m_preview->exitFullScreenMode();
    } else {
        if (m_environment.analytics)
            m_environment.analytics->trackEvent("app|toolbar.fullscreen", std::nullopt);
        if (m_preview)
            m_preview->enterFullScreenMode();
    }
    // The setting may be missing or hold something other than a string; both count as an empty
    // device name.
    const foundation::Json* device = m_document->config().value("deviceType");
    std::string deviceId = device && device->is_string() ? device->get<std::string>() : std::string();
    // A device that fills the screen takes its size from the view, so the page is loaded again
    // after the switch in either direction.
    if (m_preview && m_preview->deviceIsFullscreen(deviceId))
        m_preview->reload();
}

void NRDocumentWindowController::toolbarSnippetMenu(appkit::Menu& menu)
{
    fs::path builtIn = m_environment.bundle.resourcePath() / "ToolbarSnippets";
    fs::path user = m_environment.pluginsPath ? m_environment.pluginsPath() : fs::path();
    // Read from both folders each time the menu opens and kept in a member, because the item tags
    // below are positions in this very list.
    m_toolbarSnippets = actions::snippetEntries(builtIn, user);
    if (!m_toolbar->respondsToAction("toolbarSnippetAdd:")) {
        std::weak_ptr<NRDocumentWindowController> weakSelf = weak_from_this();
        // The loop variable points at string literals, which last for the whole run, so the
        // callbacks can keep the pointer.
        for (const char* action : { "toolbarSnippetAdd:", "showPluginsPath:" })
            m_toolbar->addAction(action, [weakSelf, action](appkit::Responder* sender) {
                if (auto self = weakSelf.lock())
                    self->perform(action, sender);
            });
    }
    for (size_t index = 0; index < m_toolbarSnippets.size(); ++index) {
        const actions::SnippetEntry& entry = m_toolbarSnippets[index];
        if (entry.isSeparator()) {
            menu.addItem(appkit::MenuItem::separatorItem());
            continue;
        }
        appkit::MenuItem* item = menu.addItem(entry.name, "toolbarSnippetAdd:", "");
        // The tag is the position in the full list, separators included. With a snippet, a
        // separator and another snippet, the items get tags 0 and 2, and toolbarSnippetAdd() finds
        // the right entry without recounting.
        item->setTag(int(index));
        item->setTarget(m_toolbar.get());
    }
    menu.addItem(appkit::MenuItem::separatorItem());
    menu.addItem("Show Snippets Folder\u2026", "showPluginsPath:", "")->setTarget(m_toolbar.get());
}

void NRDocumentWindowController::toolbarSnippetAdd(int tag)
{
    // A tag outside the current list or on a separator is ignored. The negative check has to come
    // before the conversion to size_t, which would turn -1 into a huge number.
    if (tag < 0 || size_t(tag) >= m_toolbarSnippets.size() || m_toolbarSnippets[size_t(tag)].isSeparator())
        return;
    // The file is read when the item is chosen, not when the menu is built, so later edits count.
    // If it cannot be read, nothing is run.
    auto text = foundation::FileManager::readFile(m_toolbarSnippets[size_t(tag)].path);
    if (text && m_editor)
        m_editor->runPlugin(*text);
}

void NRDocumentWindowController::toolbarShare()
{
    if (m_environment.share)
        m_environment.share(*this);
}

void NRDocumentWindowController::orientationButtonPressed()
{
    // The button's state is checked here as well, because the action can also arrive by a route
    // other than a click on it; a full-screen device has switched it off.
    appkit::Control* button = m_toolbar->item("orientationButtonPressed:");
    if (button && !button->isEnabled())
        return;
    ProjectSettings& config = m_document->config();
    // The new orientation is stored before the preview is told, and the settings are written to
    // disk last, so all three steps work with the same value.
    config.setValue("deviceOrientation", actions::toggledOrientation(config.value("deviceOrientation")));
    if (m_preview)
        m_preview->orientationChanged();
    m_document->saveConfig();
}

void NRDocumentWindowController::handButtonPressed()
{
    const foundation::Json* device = m_document->config().value("deviceType");
    std::string deviceId = device && device->is_string() ? device->get<std::string>() : std::string();
    // A device without hands switches the button off instead of asking the page for the next hand.
    if (!m_preview || !m_preview->deviceSupportsHand(deviceId)) {
        setHandsEnabled(false);
        return;
    }
    // The page answers later, possibly after the project has closed, so the document is held
    // weakly and an answer that comes too late is dropped.
    std::weak_ptr<NRDocument> weakDocument = m_document;
    m_preview->evaluateCoffeeScript("Vorlen.Device.nextHand()", [weakDocument](const foundation::Json& result, const std::optional<std::string>& error) {
        auto document = weakDocument.lock();
        if (!document || error)
            return;
        // Only a string is a hand: anything else the page answers is not stored.
        if (auto hand = actions::handToStore(result)) {
            document->config().setValue("selectedHand", *hand);
            document->saveConfig();
        }
    });
}

void NRDocumentWindowController::actionTapped(const std::string& name, int type)
{
    // Links point to files inside the project folder, so an untitled project is saved first and
    // the click has to be repeated.
    if (!m_document->isSaved()) {
        m_document->saveDocument();
        return;
    }
    // Type 0 is a module and type 1 an image; any other number does nothing.
    if (type == 0)
        openModule(name);
    else if (type == 1)
        showImage(name);
}

void NRDocumentWindowController::openModule(const std::string& name)
{
    fs::path folder = m_document->projectPath() / "modules";
    // Looks for the name as a script with one of these two extensions in the project's modules
    // folder, and opens it in its own application. Without a match the user is offered the folder
    // instead.
    if (auto file = actions::resolveProjectLink(folder, name, { "js", "coffee" })) {
        m_environment.platform->openFile(*file);
        return;
    }
    showNotFoundAlert(name, "Show Modules Folder", folder);
}

void NRDocumentWindowController::showImage(const std::string& name)
{
    fs::path folder = m_document->projectPath() / "images";
    if (auto file = actions::resolveProjectLink(folder, name, { "" })) {
        // An image is shown in its folder rather than opened, unlike a module.
        m_environment.platform->revealFile(*file);
        return;
    }
    showNotFoundAlert(name, "Show Images Folder", folder);
}

void NRDocumentWindowController::showNotFoundAlert(const std::string& name, const std::string& folderButton, const fs::path& folder)
{
    AlertContent alert;
    // A name holding NUL is shown up to it: it names nothing in the project.
    alert.message = "\"" + std::string(name.c_str()) + "\" could not be found.";
    alert.buttons = { "OK", folderButton };
    // The platform is copied into the reply handler, so the folder can still be opened if the
    // controller is gone by the time the user answers.
    std::shared_ptr<ApplicationPlatform> platform = m_environment.platform;
    m_services->presentSheet(alert, [platform, folder](int button) {
        // Index 1 is the folder button, the second in the list above; OK just closes the alert.
        if (button == 1)
            platform->openFolder(folder);
    });
}

void NRDocumentWindowController::setDevicePickerEnabled(bool enabled)
{
    if (auto* item = m_toolbar->item("toolbarDeviceSettingsMenu:"))
        item->setEnabled(enabled);
}

void NRDocumentWindowController::setHandsEnabled(bool enabled)
{
    // The lookup may find no such item, in which case the call does nothing; the same holds for
    // the device and rotate setters.
    if (auto* item = m_toolbar->item("handButtonPressed:"))
        item->setEnabled(enabled);
}

void NRDocumentWindowController::setOrientationEnabled(bool enabled)
{
    if (auto* item = m_toolbar->item("orientationButtonPressed:"))
        item->setEnabled(enabled);
}

// Says whether an action may run now. Rotate and hand follow their toolbar buttons, so menus and
// toolbar agree, and are refused if the button is missing; other actions are allowed, as their
// methods do their own checks.
bool NRDocumentWindowController::validateAction(const std::string& action) const
{
    if (action == "orientationButtonPressed:" || action == "handButtonPressed:") {
        appkit::Control* item = m_toolbar->item(action);
        return item && item->isEnabled();
    }
    return true;
}

} // namespace app
