// Small helpers that several of the ui tests use: a range written as two numbers, and a view
// whose origin is its top-left corner.
#pragma once

#include "platform/appkit/View.h"
#include "platform/foundation/Range.h"

#include <cstdint>

inline foundation::Range R(int64_t location, int64_t length)
{
    return { foundation::Utf16Offset(location), foundation::Utf16Offset(length) };
}

class FlippedView : public appkit::View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};
