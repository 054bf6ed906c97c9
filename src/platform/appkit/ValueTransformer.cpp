/*
 * Keeps one table of named transformers for the whole process. A taken name is overwritten, a null
 * transformer removes its entry, and an unknown name gives null.
 */
#include "platform/appkit/ValueTransformer.h"

#include <map>

namespace appkit {

namespace {
std::map<std::string, std::shared_ptr<ValueTransformer>>& registry()
{
    // Built on first use, so registering during static initialisation works too.
    static std::map<std::string, std::shared_ptr<ValueTransformer>> transformers;
    return transformers;
}
}

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const std::string& name)
{
    if (transformer)
        registry()[name] = std::move(transformer);
    else
        registry().erase(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const std::string& name)
{
    auto found = registry().find(name);
    return found == registry().end() ? nullptr : found->second;
}

} // namespace appkit
