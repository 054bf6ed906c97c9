/*
 * Brings image, video and module files into the open project and writes the code that uses them
 * into the editor. Dropped files are sorted by extension and pasted ones by the notification's
 * name; both routes then meet in the same handler for each kind. A handler first copies the file,
 * to "images" for pictures and videos or "modules" for modules, and touches the editor only once
 * the copy has succeeded. A module also reloads the page and may first ask before replacing a
 * file. The window and the editor in the shared parts can both be null, and each use checks for
 * that.
 */
#include "preview/PreviewDrops.h"

#include "engine/Logging.h"

#include "platform/foundation/FileManager.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace preview {

namespace fs = std::filesystem;
using foundation::Json;

namespace {

std::string lowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char can hold in non-ASCII names.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

bool samePath(const fs::path& a, const fs::path& b)
{
    // Compares resolved paths, so a link or a ".." on the way to the same file still counts as the
    // same file.
    std::error_code error;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// The whole part of a size as snippet text. Sizes come from the dropped file, so a side beyond a
// 64-bit integer is cut to the largest one before it is converted, and one that is not a number
// counts as 0.
std::string wholeNumber(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63, exactly representable
    if (std::isnan(value))
        return "0";
    // The largest long long rounds up to 2^63 as a double, so the limit itself is already out of
    // range; converting such a value would be undefined.
    if (value >= limit)
        return std::to_string(std::numeric_limits<long long>::max());
    if (value <= -limit)
        return std::to_string(std::numeric_limits<long long>::min());
    // The cast cuts the fraction towards zero: 853.33 becomes "853".
    return std::to_string(static_cast<long long>(value));
}

// Whether a side is missing: less than one whole point, or not a number.
bool lacksWholeSide(double side) { return !(std::abs(side) >= 1); }

} // namespace

// The project path is asked of the parts at each drop instead of being kept here.
PreviewDrops::PreviewDrops(Parts parts)
    : m_parts(std::move(parts))
{
}

PreviewDrops::FileKind PreviewDrops::kindOfFile(const fs::path& path)
{
    // The comparison is exact but ignores case: "Photo.PNG" gives "png" and is an image, while a
    // name without an extension ends as Other.
    const std::string extension = lowerExtension(path);
    for (const char* image : { "png", "jpg", "jpeg", "tif", "gif" })
        if (extension == image)
            return FileKind::Image;
    for (const char* video : { "mov", "mp4", "m4a" })
        if (extension == video)
            return FileKind::Video;
    if (extension == "coffee" || extension == "js")
        return FileKind::Module;
    return FileKind::Other;
}

// Sizes ---------------------------------------------------------------------------------------

std::optional<graphics::Size> PreviewDrops::imageSizeOfFile(const fs::path& path)
{
    int width = 0;
    int height = 0;
    // Reads the dimensions without decoding the whole picture. The format it returns belongs to
    // gdk-pixbuf and must not be freed.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0)
        return std::nullopt;
    return graphics::Size { double(width), double(height) };
}

std::optional<graphics::Size> PreviewDrops::videoSizeOfFile(const fs::path& path)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* error = nullptr;
    // Discovery is synchronous: the calling thread waits for it, with a timeout of ten seconds.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // g_filename_to_uri accepts absolute paths only, and returns null on failure, in which case
    // discovery is skipped.
    gchar* uri = g_filename_to_uri(fs::absolute(path).c_str(), nullptr, nullptr);
    GstDiscovererInfo* info = uri ? gst_discoverer_discover_uri(discoverer, uri, &error) : nullptr;
    g_free(uri);
    g_clear_error(&error);
    std::optional<graphics::Size> size;
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        // A readable file without a video track gives 0 by 0, while an unreadable one gives no
        // size; pastedMediaOrModule tells the two apart.
        size = graphics::Size { 0, 0 };
        GList* videos = gst_discoverer_info_get_video_streams(info);
        if (videos) {
            auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
            double width = gst_discoverer_video_info_get_width(video);
            const double height = gst_discoverer_video_info_get_height(video);
            // The natural size: pixels that are not square widen or narrow the picture.
            const unsigned numerator = gst_discoverer_video_info_get_par_num(video);
            const unsigned denominator = gst_discoverer_video_info_get_par_denom(video);
            // 720 by 576 pixels with a ratio of 16:15 give 768 by 576. The width is a double, so
            // the division keeps its fraction; an unusable ratio leaves the width as it is.
            if (numerator > 0 && denominator > 0)
                width = width * numerator / denominator;
            size = graphics::Size { width, height };
        }
        gst_discoverer_stream_info_list_free(videos);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return size;
}

// Copying -------------------------------------------------------------------------------------

void PreviewDrops::showAlert(const std::string& message, const std::string& informativeText)
{
    if (!m_parts.window)
        return;
    app::AlertContent alert;
    alert.message = message;
    alert.informativeText = informativeText;
    m_parts.window->runAlert(alert);
}

bool PreviewDrops::copyIntoProject(const fs::path& source, const fs::path& folder)
{
    const fs::path destination = folder / source.filename();
    // This test must come before the trash step: a file already in its place would otherwise be
    // trashed and then be missing as the source of its own copy.
    if (samePath(source, destination))
        return true;
    std::error_code error;
    std::string reason;
    // Each branch runs only if the steps before it succeeded, and the first failure supplies the
    // reason for the alert. symlink_status looks at the link itself, so a dangling link at the
    // destination also counts as an item to trash. When the copy is what fails, the replaced file
    // is already in the Trash.
    if (!foundation::FileManager::createDirectory(folder, false, error)) {
        reason = error.message();
    } else if (fs::exists(fs::symlink_status(destination, error)) && !foundation::FileManager::trashItem(destination, reason)) {
        // The file it would replace stays where it was: nothing is overwritten without a way back.
    } else if (!foundation::FileManager::copyItem(source, destination, error)) {
        reason = error.message();
    } else {
        return true;
    }
    showAlert("\"" + source.filename().string() + "\" could not be copied into the project.", reason);
    return false;
}

// Drops and pastes ----------------------------------------------------------------------------

void PreviewDrops::droppedImage(std::optional<graphics::Size> size, const fs::path& path)
{
    if (!copyIntoProject(path, m_parts.projectPath() / "images"))
        return;
    const graphics::Size points = size.value_or(graphics::Size { 0, 0 });
    const Json context { { "imageName", path.filename().string() }, { "width", wholeNumber(points.width) }, { "height", wholeNumber(points.height) } };
    // Without an editor the file stays copied and no snippet is inserted.
    if (m_parts.editor)
        m_parts.editor->insertSnippetNamed("DropImage", context, false);
}

void PreviewDrops::droppedVideo(graphics::Size size, const fs::path& path)
{
    if (!copyIntoProject(path, m_parts.projectPath() / "images"))
        return;
    // Each side falls back on its own: 0 by 720 becomes 320 by 720, and a file without a video
    // track becomes 320 by 240.
    const double width = lacksWholeSide(size.width) ? 320 : size.width;
    const double height = lacksWholeSide(size.height) ? 240 : size.height;
    const Json context { { "videoName", path.filename().string() }, { "width", wholeNumber(width) }, { "height", wholeNumber(height) } };
    if (m_parts.editor)
        m_parts.editor->insertSnippetNamed("DropVideo", context, false);
}

void PreviewDrops::useModule(const std::string& name)
{
    // Callers have the module in place by now, so the reload can pick it up.
    m_parts.reload();
    app::DocumentEditorPane* editor = m_parts.editor.get();
    if (!editor)
        return;
    const foundation::UString text = editor->content();
    // A module that is already required gets no second line. Single quotes are tried first,
    // wherever the double-quoted form stands.
    for (const std::string& quote : { std::string("'"), std::string("\"") }) {
        const foundation::UString require = foundation::fromUtf8("require " + quote + name + quote);
        const size_t at = text.find(require);
        if (at != foundation::UString::npos) {
            // The caret goes right after the match: in "a = require 'grid'" the match starts at 4
            // and is 14 units long, so the empty selection lands at 18.
            const foundation::Utf16Offset end(static_cast<int64_t>(at + require.size()));
            editor->setSelectedRange(foundation::Range { end, foundation::Utf16Offset(0) });
            return;
        }
    }
    editor->insertSnippetNamed("DropModule", Json { { "moduleName", name } }, true);
}

void PreviewDrops::droppedModule(const Path& path)
{
    const Path folder = m_parts.projectPath() / "modules";
    const Path destination = folder / path.filename();
    const std::string name = path.stem().string();

    std::error_code error;
    // A failure is not reported here, since copyIntoProject tries the same folder again and shows
    // the alert.
    foundation::FileManager::createDirectory(folder, false, error);
    // A module dropped from the project's own folder needs neither a question nor a copy.
    if (samePath(path, destination)) {
        useModule(name);
        return;
    }
    // With no window to ask in, an existing module is replaced without a question; its old file
    // still goes to the Trash.
    if (!fs::exists(fs::symlink_status(destination, error)) || !m_parts.window) {
        if (copyIntoProject(path, folder))
            useModule(name);
        return;
    }
    app::AlertContent question;
    question.message = "\"" + path.filename().string() + "\" already exists. Do you want to replace it?";
    question.informativeText = "A module with the same name already exists in this project. Replacing it will overwrite its current contents.";
    question.buttons = { "Replace", "Cancel" };
    // "Replace" puts the old module in the Trash (copying does that); "Cancel" changes nothing.
    foundation::ObjectHandle<PreviewDrops> alive = m_lifetime.handle(this);
    // The answer can come after this object is gone, so the handle is locked first and the paths
    // and name are captured by value. Button 0 is "Replace" because it is first in the list above;
    // reordering the buttons would change what this test means.
    m_parts.window->presentSheet(question, [alive, path, folder, name](int button) {
        auto drops = alive.lock();
        if (drops && button == 0 && drops->copyIntoProject(path, folder))
            drops->useModule(name);
    });
}

void PreviewDrops::droppedFiles(const std::vector<fs::path>& paths)
{
    for (const fs::path& path : paths) {
        switch (kindOfFile(path)) {
        case FileKind::Image:
            droppedImage(imageSizeOfFile(path), path);
            break;
        case FileKind::Video:
            // A video whose size cannot be read is still copied, and droppedVideo then fills in
            // its default size.
            droppedVideo(videoSizeOfFile(path).value_or(graphics::Size { 0, 0 }), path);
            break;
        case FileKind::Module:
            droppedModule(path);
            break;
        case FileKind::Other:
            engine::LogMessage("preview", 1, "Error: supported: %s", path.c_str());
            break;
        }
    }
}

void PreviewDrops::pastedMediaOrModule(const foundation::Notification& notification)
{
    const Json* filePath = foundation::member(notification.userInfo, "filePath");
    if (!filePath || !filePath->is_string())
        return;
    const fs::path path = filePath->get<std::string>();
    if (notification.name == app::kPastedImageNotification) {
        // A pasted image of unreadable size is ignored, whereas droppedFiles copies such a file
        // anyway.
        if (std::optional<graphics::Size> size = imageSizeOfFile(path))
            droppedImage(size, path);
    } else if (notification.name == app::kPastedVideoNotification) {
        if (std::optional<graphics::Size> size = videoSizeOfFile(path))
            droppedVideo(*size, path);
    } else if (notification.name == app::kPastedModuleNotification) {
        droppedModule(path);
    }
}

} // namespace preview
