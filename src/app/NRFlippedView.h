#pragma once
// A plain view whose origin is its top-left corner, y downward: the root of layouts written from
// the top.

#include "platform/appkit/View.h"

namespace app {

class NRFlippedView : public appkit::View {
public:
    using appkit::View::View;
    bool isFlipped() const override { return true; }
};

} // namespace app
