/*
 * Translates a transpiler's success and failure notifications into state updates posted for one
 * document. Both observers are registered in the constructor with that transpiler as the sender,
 * so compiles of other documents are not reported here. A success takes its duration from the
 * transpiler, while a failure takes all it needs from the notification.
 */
#include "editor/CompileStateReporter.h"

#include "project/NRDocumentStateUpdate.h"
#include "engine/TranspileFailure.h"

namespace editor {

CompileStateReporter::CompileStateReporter(std::shared_ptr<engine::CodeTranspiler> transpiler, const void* document)
    : m_transpiler(transpiler)
    , m_document(document)
{
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // The callbacks use this object's fields, so the registrations must not outlast it; scoped
    // observers held as fields tie them to its lifetime.
    m_success = foundation::ScopedObserver(center, center.addObserver(engine::CodeTranspiler::kTranspilationSuccessNotification, transpiler.get(),
                                                                      [this](const foundation::Notification&) {
                                                                          // The transpiler is held weakly, so reporting
                                                                          // doesn't keep it alive; if it is already gone, no
                                                                          // success is posted.
                                                                          if (auto compiler = m_transpiler.lock())
                                                                              app::NRDocumentStateUpdate::success(compiler->duration()).post(m_document);
                                                                      }));
    m_failure = foundation::ScopedObserver(center, center.addObserver(engine::CodeTranspiler::kTranspilationFailureNotification, transpiler.get(),
                                                                      [this](const foundation::Notification& notification) {
                                                                          const engine::TranspileFailure failure = engine::TranspileFailure::from(notification.userInfo);
                                                                          // The position goes through positionOrNone, so a
                                                                          // failure is posted whether or not it has one.
                                                                          const engine::TranspileFailure::Position position = failure.positionOrNone();
                                                                          app::NRDocumentStateUpdate::syntaxError(failure.message, position.line, position.column).post(m_document);
                                                                      }));
}

} // namespace editor
