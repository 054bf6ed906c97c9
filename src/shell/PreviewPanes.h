#pragma once
// The project window's live preview and layer panel, as the window's pane factory makes them: the
// preview with its device menu first, then the layer panel, whose page runs in the preview page's
// process (the preview reports its layers to it). Each pane's web view runs on the web engine
// installed for the process (WebKitGTK in the application, the scripted fake on the headless host).

#include "app/DocumentPaneFactory.h"
#include "platform/appkit/Popover.h"
#include "preview/NRDeviceSettingsMenuController.h"
#include "preview/NRLayerPanelViewController.h"
#include "preview/NRMirrorPopupViewController.h"
#include "preview/NRMirrorSharing.h"
#include "preview/NRVorlenDragDropView.h"
#include "preview/NRVorlenViewController.h"

#include <memory>

namespace shell {

// The layer panel as the window holds it.
class LayerPanelPane final : public app::DocumentLayerPanelPane {
public:
    explicit LayerPanelPane(app::NRDocument& document);
    std::shared_ptr<appkit::View> view() override { return m_controller->view(); }
    const std::shared_ptr<preview::NRLayerPanelViewController>& controller() const { return m_controller; }

private:
    std::shared_ptr<preview::NRLayerPanelViewController> m_controller;
};

// The live preview as the window and the document reach it, with the device menu the toolbar's
// device button pops up.
class PreviewPane final : public preview::NRVorlenViewController {
public:
    explicit PreviewPane(app::NRDocument& document);
    ~PreviewPane() override;

    std::shared_ptr<appkit::View> view() override { return fullScreenView(); }
    std::shared_ptr<appkit::View> makeDragDropView(const graphics::Rect& frame) override;
    void setLayerPanel(std::shared_ptr<app::DocumentLayerPanelPane> panel) override;
    void evaluateCoffeeScript(const std::string& source,
                              std::function<void(const foundation::Json& result, const std::optional<std::string>& error)> completion) override;
    void orientationChanged() override;
    void showDeviceMenu(double x, double y) override;
    bool deviceSupportsHand(const std::string& deviceId) const override;
    bool isInFullScreenMode() const override;
    void enterFullScreenMode() override;
    void exitFullScreenMode() override;
    void showServerLogWindow() override;
    void showMirrorPopover(const graphics::Rect& rect, appkit::View& anchor, std::function<std::optional<std::string>()> mirrorAddress,
                           const std::string& helpUrl) override;
    // The mirror pop-over while one was shown (it stays made, closed, until the next one).
    preview::NRMirrorPopupViewController* mirrorPopupViewController() const { return m_mirrorPopup.get(); }
    appkit::Popover* mirrorPopover() const { return m_mirrorPopover.get(); }

    preview::NRDeviceSettingsMenuController& deviceSettingsMenuController() const { return *m_deviceMenuController; }

private:
    class DeviceMenuBridge;

    std::shared_ptr<preview::NRDocumentDeviceMenuClient> m_deviceMenuClient;
    std::shared_ptr<preview::NRDeviceSettingsMenuController> m_deviceMenuController;
    std::shared_ptr<LayerPanelPane> m_layerPanel;
    std::shared_ptr<preview::NRMirrorSharing> m_mirrorSharing;
    std::shared_ptr<preview::NRMirrorPopupViewController> m_mirrorPopup;
    std::unique_ptr<appkit::Popover> m_mirrorPopover;
    // The drop views made for the window: they may outlive this pane in the window's views.
    std::vector<std::weak_ptr<preview::NRVorlenDragDropView>> m_dragDropViews;
};

// Registers the layer panel and the preview in `factory`.
void registerPreviewPanes(app::DocumentPaneFactory& factory);

// Makes the web engine of the next preview now and starts its page's process, for a launch that
// is about to open a project: WebKit's set-up and the process's start then overlap the opening of
// the project instead of following it. The next preview made takes it; `dropPreparedPreviewEngine`
// ends an engine that no preview took (the project did not open).
void preparePreviewEngine();
void dropPreparedPreviewEngine();

} // namespace shell
