#include "platform/foundation/UndoManager.h"

namespace foundation {

std::vector<UndoManager::Group>& UndoManager::targetStack()
{
    return m_state == State::Undoing ? m_redoStack : m_undoStack;
}

void UndoManager::beginUndoGrouping()
{
    if (m_groupingLevel++ == 0)
        m_open = Group {};
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0 || --m_groupingLevel > 0)
        return;
    // An empty group leaves no step behind.
    if (m_open.actions.empty())
        return;
    m_open.identifier = m_nextIdentifier++;
    targetStack().push_back(std::move(m_open));
    m_open = Group {};
}

void UndoManager::registerUndo(Action action)
{
    if (m_disabled > 0 || !action)
        return;
    if (m_state == State::Normal)
        m_redoStack.clear();
    if (m_groupingLevel > 0) {
        m_open.actions.push_back(std::move(action));
        return;
    }
    Group group;
    group.actions.push_back(std::move(action));
    group.identifier = m_nextIdentifier++;
    targetStack().push_back(std::move(group));
}

void UndoManager::setActionName(std::string name)
{
    if (m_groupingLevel > 0)
        m_open.name = std::move(name);
    else if (!targetStack().empty())
        targetStack().back().name = std::move(name);
}

void UndoManager::run(std::vector<Group>& from, State state)
{
    if (from.empty() || m_groupingLevel > 0)
        return;
    Group group = std::move(from.back());
    from.pop_back();
    m_state = state;
    // The inverse actions registered while this group runs make one group with the same name.
    beginUndoGrouping();
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    m_open.name = group.name;
    endUndoGrouping();
    m_state = State::Normal;
}

void UndoManager::undo() { run(m_undoStack, State::Undoing); }

void UndoManager::redo()
{
    // Redoing registers the undo again, on the undo stack, without clearing the redo stack.
    run(m_redoStack, State::Redoing);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open = Group {};
    m_groupingLevel = 0;
}

} // namespace foundation
