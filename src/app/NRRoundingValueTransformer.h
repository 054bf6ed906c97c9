#pragma once
// Shows a number with at most one decimal (half up, no grouping, the locale's decimal separator);
// negative numbers show as 0. One way only.

#include "platform/appkit/ValueTransformer.h"

namespace app {

class NRRoundingValueTransformer : public appkit::ValueTransformer {
public:
    foundation::Json transformedValue(const foundation::Json& value) const override;
    bool allowsReverseTransformation() const override { return false; }
    std::string transformedValueClass() const override { return "string"; }
};

} // namespace app
