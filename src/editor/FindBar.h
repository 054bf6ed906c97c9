#pragma once
// The editor's find bar, shown above the code: a find field and a replace field. Typing in the
// find field searches as you type: every occurrence in the code is marked, the one at or after
// where the search began is selected in the code and scrolled into view, and a label counts them.
// Return and Shift-Return (and the Find Next / Find Previous commands) step through them,
// wrapping around; Escape closes the bar and gives the focus back to the code. Tab and Shift-Tab
// go between the fields. Replace (Return in the replace field) puts the replacement over the
// selected occurrence and goes to the next; Replace All (Alt-Return) replaces every one in a
// single undoable edit.
//
// The search string outlives the bar, so Find Next still steps after the bar has closed.

#include "platform/appkit/Button.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editor {

class QKCodeTextView;

class FindBar : public appkit::View, public appkit::TextFieldDelegate {
public:
    static constexpr double kHeight = 60;
    // The background of occurrences other than the selected one.
    static graphics::Color matchBackgroundColor();

    // Views are shared: make one with `make`. The text view must outlive the bar.
    static std::shared_ptr<FindBar> make(graphics::Rect frame, QKCodeTextView& textView);
    ~FindBar() override;

    appkit::TextField& findField() const { return *m_findField; }
    appkit::TextField& replaceField() const { return *m_replaceField; }
    appkit::TextField& countLabel() const { return *m_countLabel; }

    // Starts a search session: the search begins at the code's selection, which fills the find
    // field when it is a short piece of one line.
    void begin();
    // Ends it: the marks go and the focus returns to the code (the selected match stays selected).
    void end();
    bool isSearching() const { return m_searching; }
    std::function<void()> onClose;

    const std::string& searchString() const { return m_searchString; }
    void setSearchString(const std::string& text);
    const std::vector<foundation::Range>& matches() const { return m_matches; }
    std::optional<size_t> currentMatch() const { return m_current; }
    // "2 of 5", "No matches", or nothing without a search string.
    std::string countText() const;

    void findNext();
    void findPrevious();
    void replace();
    void replaceAll();

    // TextFieldDelegate.
    bool control(appkit::Control& control, appkit::FieldEditor& editor, const appkit::Selector& command) override;
    void controlTextDidChange(appkit::TextField& field) override;

    // View.
    void setFrameSize(graphics::Size size) override;
    void drawRect(const graphics::Rect& dirtyRect) override;
    bool isOpaque() const override { return true; }

private:
    FindBar(graphics::Rect frame, QKCodeTextView& textView);
    void setup();
    void layout();
    // Finds the matches again; with `select`, selects the one a step goes to.
    void search(bool select, bool forward, bool fromStart);
    void selectMatch(size_t index);
    void mark();
    void unmark();
    void updateCountLabel();

    QKCodeTextView& m_textView;
    std::shared_ptr<appkit::TextField> m_findField;
    std::shared_ptr<appkit::TextField> m_replaceField;
    std::shared_ptr<appkit::TextField> m_countLabel;
    std::shared_ptr<appkit::Button> m_previousButton;
    std::shared_ptr<appkit::Button> m_nextButton;
    std::shared_ptr<appkit::Button> m_replaceButton;
    std::shared_ptr<appkit::Button> m_replaceAllButton;
    std::shared_ptr<appkit::Button> m_closeButton;
    std::string m_searchString;
    std::vector<foundation::Range> m_matches;
    std::optional<size_t> m_current;
    foundation::Range m_searchStart {};
    bool m_searching = false;
    bool m_marked = false;
    bool m_changingText = false;
    foundation::ScopedObserver m_textObserver;
};

} // namespace editor
