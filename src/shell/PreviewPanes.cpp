/*
 * Builds the preview and layer panel panes and joins the preview to what surrounds it: the device
 * menu, the drop views, the mirror pop-over and an engine that may have been started ahead of
 * time. A prepared engine waits in one process-wide slot until the next PreviewPane constructor
 * hands it to its base class or it is dropped. The pane owns its device menu controller and passes
 * requests on to that controller or to its full-screen and web views. Drop views and the layer
 * panel point back to the pane, so its destructor clears the pointers that still name it.
 */
#include "shell/PreviewPanes.h"

#include "preview/NRServerLogWindowController.h"
#include "preview/QKDeviceManager.h"

#include "app/document/NRDocument.h"

#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Window.h"

namespace shell {

LayerPanelPane::LayerPanelPane(app::NRDocument& document)
    : m_controller(std::make_shared<preview::NRLayerPanelViewController>(document, nullptr))
{
}

// Hands the device the page reports to the device menu, for its check marks and buttons.
class PreviewPane::DeviceMenuBridge final : public preview::PreviewDeviceMenu {
public:
    explicit DeviceMenuBridge(std::weak_ptr<preview::NRDeviceSettingsMenuController> menu) : m_menu(std::move(menu)) {}
    void setDeviceType(const std::string& deviceType) override
    {
        if (auto menu = m_menu.lock())
            menu->setDeviceType(deviceType);
    }

private:
    // Weak, so that the bridge given to the base class does not extend the life of the menu
    // controller, which the pane owns; a device reported after the controller has gone is ignored.
    std::weak_ptr<preview::NRDeviceSettingsMenuController> m_menu;
};

namespace {

std::unique_ptr<webkit::WebEngine>& preparedPreviewEngine()
{
    static std::unique_ptr<webkit::WebEngine> engine;
    return engine;
}

} // namespace

void preparePreviewEngine()
{
    // A second call while an engine is still waiting keeps that one, so no extra page process is
    // started.
    if (preparedPreviewEngine())
        return;
    preparedPreviewEngine() = webkit::makeWebEngine();
    preparedPreviewEngine()->startPageProcess();
}

// Resetting an empty slot does nothing, so this may be called more than once.
void dropPreparedPreviewEngine() { preparedPreviewEngine().reset(); }

// The slot is handed on as it is: with nothing prepared, the base class gets a null engine.
PreviewPane::PreviewPane(app::NRDocument& document)
    : NRVorlenViewController(document, nullptr, std::move(preparedPreviewEngine()))
{
    // Built in order of need: the menu controller takes the client, and the bridge takes the menu
    // controller.
    m_deviceMenuClient = std::make_shared<preview::NRDocumentDeviceMenuClient>(document, [this] { reload(); });
    m_deviceMenuController = std::make_shared<preview::NRDeviceSettingsMenuController>(m_deviceMenuClient);
    setDeviceSettingsMenuController(std::make_shared<DeviceMenuBridge>(m_deviceMenuController));
}

PreviewPane::~PreviewPane()
{
    // A drop view may have expired or been given another preview since, so only those still
    // pointing here are cleared.
    for (const std::weak_ptr<preview::NRVorlenDragDropView>& made : m_dragDropViews)
        if (auto dropView = made.lock(); dropView && dropView->vorlenViewController() == this)
            dropView->setVorlenViewController(nullptr);
    // The panel outlives this pane in the window: it must not route messages to a preview that
    // has gone.
    if (m_layerPanel && m_layerPanel->controller()->vorlenViewController == this)
        m_layerPanel->controller()->vorlenViewController = nullptr;
}

void PreviewPane::setLayerPanel(std::shared_ptr<app::DocumentLayerPanelPane> panel)
{
    // A null panel, or one of another type, casts to null, and the base class is then given no
    // layer panel controller.
    m_layerPanel = std::dynamic_pointer_cast<LayerPanelPane>(panel);
    setLayerPanelViewController(m_layerPanel ? m_layerPanel->controller() : nullptr);
}

std::shared_ptr<appkit::View> PreviewPane::makeDragDropView(const graphics::Rect& frame)
{
    auto dropView = std::make_shared<preview::NRVorlenDragDropView>(frame);
    dropView->setWantsLayer(true);
    dropView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    dropView->setVorlenViewController(this);
    // Remembered so that the destructor can clear the pointer set above.
    m_dragDropViews.push_back(dropView);
    return dropView;
}

void PreviewPane::evaluateCoffeeScript(const std::string& source,
                                       std::function<void(const foundation::Json& result, const std::optional<std::string>& error)> completion)
{
    webViewController().evaluateCoffeeScript(source, std::move(completion));
}

void PreviewPane::orientationChanged() { m_deviceMenuController->orientationChanged(); }

void PreviewPane::showDeviceMenu(double x, double y)
{
    // A preview that is in no window opens no menu. The point is passed on in the coordinates of
    // the window's content view, not the preview's own.
    appkit::Window* window = fullScreenView()->window();
    if (!window || !window->contentView())
        return;
    appkit::popUpMenuPositioningItem(m_deviceMenuController->deviceMenu(), 0, graphics::Point { x, y }, *window->contentView());
}

bool PreviewPane::deviceSupportsHand(const std::string& deviceId) const
{
    return preview::QKDeviceManager::sharedInstance().deviceSupportsHand(deviceId);
}

bool PreviewPane::isInFullScreenMode() const { return fullScreenView()->isInFullScreenMode(); }

void PreviewPane::enterFullScreenMode() { fullScreenView()->enterFullScreenMode(); }

void PreviewPane::exitFullScreenMode() { fullScreenView()->exitFullScreenMode(); }

void PreviewPane::showMirrorPopover(const graphics::Rect& rect, appkit::View& anchor, std::function<std::optional<std::string>()> mirrorAddress,
                                    const std::string& helpUrl)
{
    if (m_mirrorPopover && m_mirrorPopover->isShown())
        m_mirrorPopover->close();
    // Made on the first showing and reused, so later pop-overs of this pane work with the same
    // sharing object.
    if (!m_mirrorSharing)
        m_mirrorSharing = std::make_shared<preview::NRDesktopSharing>();
    // A fresh controller each time: the address and the help page are read as the pop-over opens.
    m_mirrorPopover = std::make_unique<appkit::Popover>();
    appkit::Popover* popover = m_mirrorPopover.get();
    m_mirrorPopup = std::make_shared<preview::NRMirrorPopupViewController>(std::move(mirrorAddress), m_mirrorSharing,
                                                                           [popover] { popover->close(); }, helpUrl);
    m_mirrorPopover->setContentView(m_mirrorPopup->view());
    m_mirrorPopover->setBehavior(appkit::PopoverBehavior::Transient);
    m_mirrorPopover->showRelativeToRect(rect, anchor, appkit::RectEdge::MaxY);
}

void PreviewPane::showServerLogWindow() { preview::NRServerLogWindowController::sharedInstance()->showWindow(nullptr); }

void registerPreviewPanes(app::DocumentPaneFactory& factory)
{
    factory.registerLayerPanel([](app::NRDocument& document) { return std::make_shared<LayerPanelPane>(document); });
    factory.registerPreview([](app::NRDocument& document) { return std::make_shared<PreviewPane>(document); });
}

} // namespace shell
