#pragma once
// One real compile pipeline (V8, the bundled compiler, the inferencer script) building this
// library's trees, shared by the tests of one suite.

#include "inference/ModelFactory.h"
#include "support/TranspilePipeline.h"

#include <memory>

namespace inferencetest {

class Pipeline : public testsupport::TranspilePipeline {
public:
    inference::NodePtr ast() const { return inference::treeOf(transpiler->ast()); }
    std::shared_ptr<inference::Scope> scope() const { return inference::scopeOf(transpiler->scope()); }
};

} // namespace inferencetest
