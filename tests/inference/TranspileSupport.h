#pragma once
// One real compile pipeline (V8, the bundled compiler, the inferencer script) building this
// library's trees, shared by the tests of one suite.

#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/UString.h"

#include <memory>
#include <string>

namespace inferencetest {

class Pipeline {
public:
    Pipeline()
    {
        inference::installModelFactory();
        transpiler = engine::CodeTranspiler::create();
    }

    // Compiles `text` and waits for the answer; true when it compiled.
    bool compile(const std::string& text)
    {
        const int64_t before = transpiler->lastId();
        transpiler->transpileFromString(foundation::fromUtf8(text));
        dispatch::runMainLoopUntil(
            [&] { return transpiler->lastId() > before && transpiler->isIdle() && !transpiler->hasPendingCoffeeScript(); },
            dispatch::Seconds(30));
        return transpiler->lastId() > before && transpiler->lastSuccessfulId() == transpiler->lastId();
    }

    inference::NodePtr ast() const { return inference::treeOf(transpiler->ast()); }
    std::shared_ptr<inference::Scope> scope() const { return inference::scopeOf(transpiler->scope()); }

    std::shared_ptr<engine::CodeTranspiler> transpiler;
};

} // namespace inferencetest
