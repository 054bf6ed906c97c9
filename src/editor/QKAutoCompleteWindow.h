#pragma once
// The completion pop-up's window: borderless, not opaque, at the pop-up menu level, with a clear
// background and a layer-backed content view (`backgroundView`) that clips to its rounded bounds.
// It may become key.

#include "platform/appkit/Window.h"

#include <memory>

namespace editor {

class QKAutoCompleteWindow : public appkit::Window {
public:
    QKAutoCompleteWindow();

    appkit::View& backgroundView() const { return *m_backgroundView; }
    bool canBecomeKeyWindow() const override { return true; }

private:
    void setup();
    void setDefaults() {}

    std::shared_ptr<appkit::View> m_backgroundView;
};

} // namespace editor
