#pragma once
// The project window: always titled, closable, miniaturizable and resizable; its width is kept
// even so that the split views can halve a resize; it tells the editor when it gains or loses the
// key status; and closing the last project window brings the welcome window back when the user
// wants it at start-up.

#include "platform/appkit/Window.h"

#include <functional>
#include <memory>

namespace app {

class NRDocumentWindow : public appkit::Window {
public:
    static constexpr uint32_t kStyleMask = appkit::WindowStyleTitled | appkit::WindowStyleClosable | appkit::WindowStyleMiniaturizable
        | appkit::WindowStyleResizable;
    static constexpr const char* kKeyWindowChangedNotification = "KeyWindowChangedNotification";
    static constexpr const char* kHideActionsNotification = "HideActionsNotification";

    // The style asked for is ignored: a project window always has `kStyleMask`. Becoming key
    // posts "KeyWindowChangedNotification"; losing it posts "HideActionsNotification" (both with
    // no object), which the editor follows.
    NRDocumentWindow(graphics::Rect contentRect, uint32_t ignoredStyleMask = kStyleMask);

    // Asks `shouldClose` first (the document may ask about unsaved changes and close later).
    void close() override;
    // Closes without asking.
    void closeNow();
    // Sets the frame with its width made even (the fraction kept), whoever asks: the program or
    // the window system after the user resized the window.
    void setFrame(const graphics::Rect& frame, bool display = true) override;
    double heightOfTitleBar() const { return 0; }

    // Whether a close request may go ahead now; unset: always.
    std::function<bool()> shouldClose;
    // Called after the window has closed (the document controller drops the document).
    std::function<void()> didClose;

private:
    class KeyStatusPoster;
    std::shared_ptr<KeyStatusPoster> m_keyStatusPoster;
};

} // namespace app
