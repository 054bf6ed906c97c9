#include "editor/QKAutoCompleteController.h"

namespace editor {

namespace {
QKAutoCompleteController* g_installed = nullptr;
}

QKAutoCompleteController& QKAutoCompleteController::sharedInstance()
{
    static QKAutoCompleteController empty;
    return g_installed ? *g_installed : empty;
}

void QKAutoCompleteController::setSharedInstance(QKAutoCompleteController* controller) { g_installed = controller; }

} // namespace editor
