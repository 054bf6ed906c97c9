#pragma once
// The transparent drop target over a project window's whole content: images, videos and modules
// dragged from the file manager are handed to the preview, which copies them into the project. A
// light-blue border, drawn above everything (web views included), shows while a supported file is
// over the window. Clicks and keys pass through to the views below.

#include "platform/appkit/FileDrop.h"
#include "platform/appkit/View.h"

#include <memory>

namespace preview {

class NRVorlenViewController;

// The border drawn while a supported file hovers: a rounded rectangle over the whole area.
class NRDropBorderView : public appkit::View {
public:
    using appkit::View::View;
    void drawRect(const graphics::Rect& dirtyRect) override;
};

class NRVorlenDragDropView : public appkit::View, public appkit::FileDropTarget {
public:
    using appkit::View::View;
    ~NRVorlenDragDropView() override;

    void setVorlenViewController(NRVorlenViewController* controller) { m_vorlenViewController = controller; }
    NRVorlenViewController* vorlenViewController() const { return m_vorlenViewController; }

    bool canBecomeKeyView() const override { return false; }
    appkit::View* hitTest(graphics::Point) override { return nullptr; }
    // In a window it becomes the window's file drop target.
    void viewDidMoveToWindow() override;

    uint32_t draggingEntered(const std::vector<std::filesystem::path>& files, uint32_t sourceOperationMask) override;
    void draggingExited() override;
    void draggingEnded() override;
    bool performDragOperation(const std::vector<std::filesystem::path>& files) override;

    // The border, made on first use; shown over the window while a supported file hovers.
    const std::shared_ptr<NRDropBorderView>& overlayWindow();
    bool isShowingBorder() const;

private:
    void hideBorder();

    NRVorlenViewController* m_vorlenViewController = nullptr;
    std::shared_ptr<NRDropBorderView> m_border;
    appkit::Window* m_dropWindow = nullptr;
};

} // namespace preview
