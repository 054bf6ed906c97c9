#pragma once
// Files dragged from other programs onto a window. A window has at most one file drop target; the
// host tells it when files enter, leave and are dropped, with the operations the drag's source
// allows, and performs the operation the target answers.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace appkit {

// Drag operations with the platform's values. A source that leaves the choice to the target offers
// the generic operation (GTK's copy).
enum DragOperation : uint32_t {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationMove = 16,
};

class FileDropTarget {
public:
    virtual ~FileDropTarget() = default;
    // Files are dragged into the window; answers the operation a drop would perform
    // (`DragOperationNone` refuses them).
    virtual uint32_t draggingEntered(const std::vector<std::filesystem::path>& files, uint32_t sourceOperationMask) = 0;
    // The drag left the window without a drop.
    virtual void draggingExited() {}
    // The drag is over, dropped here or not.
    virtual void draggingEnded() {}
    // The files were dropped; answers whether they were taken.
    virtual bool performDragOperation(const std::vector<std::filesystem::path>& files) = 0;
};

} // namespace appkit
