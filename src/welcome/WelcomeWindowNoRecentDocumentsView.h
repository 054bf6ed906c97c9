#pragma once
// What the recents table shows while there are no recent projects: the document icon and
// "No Recent Files" under it.

#include "platform/appkit/View.h"

namespace welcome {

class WelcomeWindowNoRecentDocumentsView : public appkit::View {
public:
    explicit WelcomeWindowNoRecentDocumentsView(graphics::Rect frame);
    bool isFlipped() const override { return true; }

private:
    void setup();
};

} // namespace welcome
