#pragma once
// Value transformers: named conversions of values (as JSON values) for bound interface elements.

#include "platform/foundation/Json.h"

#include <memory>
#include <string>

namespace appkit {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual foundation::Json transformedValue(const foundation::Json& value) const { return value; }
    virtual bool allowsReverseTransformation() const { return false; }
    // Only meaningful when reverse transformation is allowed.
    virtual foundation::Json reverseTransformedValue(const foundation::Json& value) const { return value; }
    // The kind of value the transformation gives ("string", "number", …).
    virtual std::string transformedValueClass() const { return "object"; }

    static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const std::string& name);
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const std::string& name);
};

} // namespace appkit
