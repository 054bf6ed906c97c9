#pragma once
// Posts the editor's own compile results as the document's state reports, for as long as nothing
// else (the preview, once it runs the code) reports them: a failure of the pane's transpiler as a
// syntax error at the compiler's position (a failure without one marks no line), a success as a
// success with the compile's duration. The document owns one per pane; there is one poster only.

#include "engine/CodeTranspiler.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>

namespace editor {

class CompileStateReporter {
public:
    CompileStateReporter(std::shared_ptr<engine::CodeTranspiler> transpiler, const void* document);

private:
    std::weak_ptr<engine::CodeTranspiler> m_transpiler;
    const void* m_document;
    foundation::ScopedObserver m_success;
    foundation::ScopedObserver m_failure;
};

} // namespace editor
