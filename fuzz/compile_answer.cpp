// The compiler's answer to a compile, as the transpiler reads it off the engine: any text is
// either a failure the editor can report (with a usable position or none) or a success whose
// syntax tree, scope tree and source map the editor then reads.
#include "FuzzSupport.h"
#include "InferenceWalk.h"
#include "engine/CompileAnswer.h"
#include "engine/SourceMap.h"
#include "engine/TranspileFailure.h"
#include "inference/ModelFactory.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::CompileAnswer answer = engine::readCompileAnswer(std::string(fuzz::textOf(data, size)));
    if (!answer.success) {
        fuzz::check(answer.failure.is_object());
        const engine::TranspileFailure failure = engine::TranspileFailure::from(answer.failure);
        fuzz::check(!failure.location || (failure.location->line >= 0 && failure.location->column >= 0));
        return 0;
    }

    // What the transpiler takes over from a success, made by the factory the application installs.
    foundation::Json& success = *answer.success;
    fuzz::check(success["js"].is_string() && success["v3SourceMap"].is_string());
    inference::ModelFactory factory;
    const auto tree = inference::treeOf(factory.makeTree(std::make_shared<const foundation::Json>(std::move(success["ast"]))));
    fuzz::check(tree != nullptr);
    fuzz::readTree(tree);

    auto scopeJson = success.find("scope");
    std::shared_ptr<const foundation::Json> scopeDescription;
    if (scopeJson != success.end() && scopeJson->is_object())
        scopeDescription = std::make_shared<const foundation::Json>(std::move(*scopeJson));
    const auto scope = inference::scopeOf(factory.makeScope(std::move(scopeDescription), nullptr));
    fuzz::check(scope != nullptr);
    fuzz::readScope(scope);

    const foundation::Json& map = success["sourceMap"];
    for (int64_t line = 0; line <= 8; ++line)
        for (int64_t column = 0; column <= 40; column += 4)
            fuzz::check(engine::SourceMap::jsToCoffeeLocation(map, line, column) != nullptr);
    return 0;
}
