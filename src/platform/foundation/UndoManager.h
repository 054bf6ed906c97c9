#pragma once
// Undo and redo of grouped actions. Actions registered while a group is open belong to it; an
// action registered with no group open becomes a group of its own. Undoing a group runs its
// actions last to first; whatever they register meanwhile becomes the group that redoes it (and
// redoing registers the undo again), with the same action name. A new registration outside undo
// and redo clears the redo stack.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {

class UndoManager {
public:
    using Action = std::function<void()>;

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    void registerUndo(Action action);
    // Names the open group, or the latest group when none is open ("Typing", "Paste").
    void setActionName(std::string name);

    bool canUndo() const { return !m_undoStack.empty() && m_groupingLevel == 0; }
    bool canRedo() const { return !m_redoStack.empty() && m_groupingLevel == 0; }
    std::string undoActionName() const { return m_undoStack.empty() ? std::string() : m_undoStack.back().name; }
    std::string redoActionName() const { return m_redoStack.empty() ? std::string() : m_redoStack.back().name; }
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    void removeAllActions();
    // While disabled (counted), registrations are dropped.
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration() { if (m_disabled > 0) --m_disabled; }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // Identifies the latest undo group (0 when none), so that a caller that registered it can tell
    // whether it is still the latest before extending what it does (typing that coalesces).
    uint64_t latestUndoGroupIdentifier() const { return m_undoStack.empty() ? 0 : m_undoStack.back().identifier; }
    size_t undoCount() const { return m_undoStack.size(); }
    size_t redoCount() const { return m_redoStack.size(); }

private:
    struct Group {
        std::vector<Action> actions;
        std::string name;
        uint64_t identifier = 0;
    };
    enum class State { Normal, Undoing, Redoing };
    void run(std::vector<Group>& from, State state);
    std::vector<Group>& targetStack();

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_open;
    int m_groupingLevel = 0;
    int m_disabled = 0;
    State m_state = State::Normal;
    uint64_t m_nextIdentifier = 1;
};

} // namespace foundation
