#pragma once
// Images, videos and modules dropped on the project window or pasted into the editor: copied into
// the project ("images", "modules") and put to use in the program through the editor's snippets
// ("DropImage", "DropVideo", "DropModule"). A file of the same name that is not the one dropped
// goes to the Trash first, and a module of that name only once the user agrees to replace it.

#include "app/document/DocumentWindowServices.h"
#include "project/DocumentPanes.h"
#include "platform/foundation/Lifetime.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace preview {

class PreviewDrops {
public:
    using Path = std::filesystem::path;
    enum class FileKind { Image, Video, Module, Other };

    // What the drops work on; the slots (`editor`, `window`) are read at each use.
    struct Parts {
        // The project folder the files are copied into, as it is at the time of the drop.
        std::function<Path()> projectPath;
        const std::shared_ptr<app::DocumentEditorPane>& editor;
        const std::shared_ptr<app::DocumentWindowServices>& window;
        // Builds the page again: a new module is built into it.
        std::function<void()> reload;
    };
    explicit PreviewDrops(Parts parts);
    PreviewDrops(const PreviewDrops&) = delete;
    PreviewDrops& operator=(const PreviewDrops&) = delete;

    static FileKind kindOfFile(const Path& path);
    // Handles each dropped file in order; unsupported ones are logged and skipped.
    void droppedFiles(const std::vector<Path>& paths);
    // `size` in points; none when the image did not load (it is still copied, as 0 by 0).
    void droppedImage(std::optional<graphics::Size> size, const Path& path);
    // `size`: the first video track's natural size; 0 by 0 without one.
    void droppedVideo(graphics::Size size, const Path& path);
    void droppedModule(const Path& path);
    // The editor's pasted-file notifications ({"filePath": …}): a file that is no image or video
    // at all is skipped.
    void pastedMediaOrModule(const foundation::Notification& notification);

    // Sizes read from the files: an image's with GdkPixbuf, a video's first video track with
    // GStreamer's discoverer (0 by 0 for a file with no video track, none for no media at all).
    static std::optional<graphics::Size> imageSizeOfFile(const Path& path);
    static std::optional<graphics::Size> videoSizeOfFile(const Path& path);

private:
    // Copies a dropped file into `folder`; a same-name file that is not the source goes to the
    // Trash first. Answers false (after telling the user) when the copy failed.
    bool copyIntoProject(const Path& source, const Path& folder);
    void showAlert(const std::string& message, const std::string& informativeText);
    // Builds the page with the module and points the program at it: the cursor after its
    // `require`, or a new `require` at the top.
    void useModule(const std::string& name);

    Parts m_parts;
    // Answers to the replace question that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
