#pragma once
// One real compile pipeline for tests: V8, the bundled compiler and the inferencer script, with a
// compile that waits for its answer.

#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/UString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class TranspilePipeline {
public:
    TranspilePipeline()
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

    std::shared_ptr<engine::CodeTranspiler> transpiler;
};

} // namespace testsupport
