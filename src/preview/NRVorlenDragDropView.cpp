/*
 * Registers a view as its window's file drop target and puts a border in that window's top overlay
 * slot during a drag. Entering with a supported file raises the border, leaving or ending takes it
 * down, and a drop hands the files to the preview controller. These calls act on m_dropWindow,
 * which viewDidMoveToWindow keeps in step.
 */
#include "preview/NRVorlenDragDropView.h"

#include "preview/NRVorlenViewController.h"

#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace preview {

void NRDropBorderView::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    const graphics::Color colour { 0.69, 0.839, 1.0, 1.0 };
    // The 4-point stroke is centred on the edge: half of it shows inside the window.
    context->strokePath(graphics::Path::roundedRect(bounds(), 3, 3), colour, 4);
}

NRVorlenDragDropView::~NRVorlenDragDropView() { hideBorder(); }

// Also covers leaving a window: the border comes off before m_dropWindow changes, because
// hideBorder works on the recorded window.
void NRVorlenDragDropView::viewDidMoveToWindow()
{
    appkit::View::viewDidMoveToWindow();
    if (m_dropWindow && m_dropWindow != window()) {
        hideBorder();
        if (m_dropWindow->fileDropTarget().get() == this)
            m_dropWindow->setFileDropTarget({});
    }
    m_dropWindow = window();
    // The pointer shares ownership of the whole view but points at its FileDropTarget base, so a
    // shared_ptr must already own the view.
    if (m_dropWindow)
        m_dropWindow->setFileDropTarget(std::shared_ptr<appkit::FileDropTarget>(shared_from_this(), static_cast<appkit::FileDropTarget*>(this)));
}

const std::shared_ptr<NRDropBorderView>& NRVorlenDragDropView::overlayWindow()
{
    if (!m_border)
        m_border = std::make_shared<NRDropBorderView>();
    return m_border;
}

bool NRVorlenDragDropView::isShowingBorder() const { return m_border && m_dropWindow && m_dropWindow->topOverlayView() == m_border; }

void NRVorlenDragDropView::hideBorder()
{
    // Cleared only while the slot holds this border, so another view's overlay stays.
    if (m_dropWindow && m_border && m_dropWindow->topOverlayView() == m_border)
        m_dropWindow->setTopOverlayView(nullptr);
}

// With an Other file followed by a supported one, the first is skipped and the second raises the
// border and, if the mask has the Generic bit, yields Copy. Without that bit the result is None.
uint32_t NRVorlenDragDropView::draggingEntered(const std::vector<std::filesystem::path>& files, uint32_t sourceOperationMask)
{
    for (const std::filesystem::path& file : files) {
        if (NRVorlenViewController::kindOfFile(file) == NRVorlenViewController::FileKind::Other)
            continue;
        // The border shows for a supported file even when the source's operations are refused.
        if (m_dropWindow && !isShowingBorder())
            m_dropWindow->setTopOverlayView(overlayWindow());
        if (sourceOperationMask & appkit::DragOperationGeneric)
            return appkit::DragOperationCopy;
    }
    return appkit::DragOperationNone;
}

void NRVorlenDragDropView::draggingExited() { hideBorder(); }

void NRVorlenDragDropView::draggingEnded() { hideBorder(); }

bool NRVorlenDragDropView::performDragOperation(const std::vector<std::filesystem::path>& files)
{
    if (m_vorlenViewController)
        m_vorlenViewController->droppedFiles(files);
    return true;
}

} // namespace preview
