// The syntax-tree, scope and type readers of the inference library: any JSON value read as a
// syntax tree, as a scope tree and as a table of global types gives trees whose every part can be
// read and looked up.
#include "FuzzSupport.h"
#include "InferenceWalk.h"
#include "inference/ModelFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<foundation::Json> parsed = foundation::parseJson(fuzz::textOf(data, size));
    if (!parsed)
        return 0;
    const auto document = std::make_shared<const foundation::Json>(std::move(*parsed));

    fuzz::readTree(inference::AST::make(document));

    const inference::GlobalTypeTable globals(document);
    for (const auto& [name, type] : *globals.types())
        fuzz::readTypes(type);
    fuzz::readScope(inference::Scope::make(document, nullptr, globals.types()));
    return 0;
}
