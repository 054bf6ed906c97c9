/*
 * Runs a find and replace session on a text view from a bar with two text fields. Typing, the
 * buttons and the keys lead to search(), which finds all matches afresh, chooses the current one,
 * marks the others with a temporary background and updates the count. While a session is open,
 * edits made elsewhere in the text repeat the search without moving the selection. m_searchStart
 * holds the selection from when the session began, so typing a longer search string starts from
 * the same place each time.
 */
#include "editor/FindBar.h"

#include "editor/QKCodeTextView.h"
#include "editor/TextFinder.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::Utf16Offset;

namespace {

constexpr double kMargin = 8;
constexpr double kGap = 4;
constexpr double kRowHeight = 24;
// Counted in UTF-16 units; a longer selection leaves the previous search string in place.
constexpr size_t kLongestSelectionTaken = 200;

} // namespace

graphics::Color FindBar::matchBackgroundColor() { return graphics::Color::fromBytes(0x6B, 0x5A, 0x1E); }

std::shared_ptr<FindBar> FindBar::make(graphics::Rect frame, QKCodeTextView& textView)
{
    std::shared_ptr<FindBar> bar(new FindBar(frame, textView));
    // Runs once a shared_ptr owns the bar, because setup() hands both fields a weak delegate
    // reference to it.
    bar->setup();
    return bar;
}

FindBar::FindBar(graphics::Rect frame, QKCodeTextView& textView)
    : appkit::View(frame)
    , m_textView(textView)
{
}

FindBar::~FindBar()
{
    // Others may still hold the fields after the bar is gone, so they must stop reporting to it.
    // They are null if setup() never ran.
    for (appkit::TextField* field : { m_findField.get(), m_replaceField.get() })
        if (field)
            field->setDelegate({});
}

void FindBar::setup()
{
    setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewMinYMargin);
    auto makeField = [this](const char* placeholder) {
        auto field = std::make_shared<appkit::TextField>(graphics::Rect { 0, 0, 100, kRowHeight });
        field->setPlaceholderString(placeholder);
        field->setDelegate(appkit::weakInterface<appkit::TextFieldDelegate>(*this));
        addSubview(field);
        return field;
    };
    m_findField = makeField("Find");
    m_replaceField = makeField("Replace with");
    m_countLabel = appkit::TextField::labelWithString("");
    m_countLabel->setTextColor(graphics::Color::fromBytes(0xB0, 0xB0, 0xB4));
    m_countLabel->setFont(graphics::Font::systemFont(12));
    addSubview(m_countLabel);

    auto makeButton = [this](const char* title, void (FindBar::*run)()) {
        auto button = std::make_shared<appkit::Button>(graphics::Rect { 0, 0, 60, kRowHeight });
        button->setTitle(title);
        button->setBordered(true);
        // The name comes from the title, for example "findBarNext:", and the button is its own
        // target, so its action runs the lambda registered just above the target.
        const std::string action = std::string("findBar") + title + ":";
        button->addAction(action, [this, run](appkit::Responder*) { (this->*run)(); });
        button->setTarget(button.get());
        button->setAction(action);
        addSubview(button);
        return button;
    };
    m_previousButton = makeButton("Previous", &FindBar::findPrevious);
    m_nextButton = makeButton("Next", &FindBar::findNext);
    m_replaceButton = makeButton("Replace", &FindBar::replace);
    m_replaceAllButton = makeButton("Replace All", &FindBar::replaceAll);
    m_closeButton = makeButton("\u00D7", &FindBar::end);
    // Called after the last control is made, since layout() dereferences them all.
    layout();

    // Edits of the code while the bar is open move and change the occurrences.
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Listens to this text view only. m_changingText keeps out the bar's own replacements, after
    // which replace() and replaceAll() search themselves. The search here does not select, so that
    // typing in the code keeps its caret.
    m_textObserver = foundation::ScopedObserver(center, center.addObserver(QKCodeTextViewTextDidChangeNotification, &m_textView,
                                                                           [this](const foundation::Notification&) {
                                                                               if (m_searching && !m_changingText)
                                                                                   search(false, true, false);
                                                                           }));
}

void FindBar::layout()
{
    // Two rows, the find row on top (the view is not flipped: y runs upward).
    const double width = bounds().width();
    const double top = kHeight - kMargin / 2 - kRowHeight;
    const double bottom = kMargin / 2;
    // The right edge of the free space; each placed control takes its width and a gap from it.
    // With a width of 400 the close button spans 364 to 392, "Next" 304 to 360, "Previous" 228 to
    // 300 and the label 138 to 224, which leaves the find field 8 to 134.
    double right = width - kMargin;
    auto place = [&](appkit::View& view, double w, double y) {
        right -= w;
        view.setFrame(graphics::Rect { right, y, w, kRowHeight });
        right -= kGap;
    };
    place(*m_closeButton, 28, top);
    place(*m_nextButton, 56, top);
    place(*m_previousButton, 72, top);
    place(*m_countLabel, 86, top - 4);
    m_findField->setFrame(graphics::Rect { kMargin, top, std::max(40.0, right - kMargin), kRowHeight });
    // Skips the width of the close button and its gap, so that "Replace All" ends where "Next"
    // ends in the row above: at 360 for a width of 400.
    right = width - kMargin - 28 - kGap;
    place(*m_replaceAllButton, 92, bottom);
    place(*m_replaceButton, 72, bottom);
    m_replaceField->setFrame(graphics::Rect { kMargin, bottom, std::max(40.0, right - kMargin), kRowHeight });
}

void FindBar::setFrameSize(graphics::Size size)
{
    appkit::View::setFrameSize(size);
    // Before setup() has made the controls there is nothing to lay out.
    if (m_findField)
        layout();
}

void FindBar::drawRect(const graphics::Rect& dirtyRect)
{
    if (graphics::Context* context = graphics::Context::current()) {
        context->fillRect(dirtyRect, graphics::Color::fromBytes(0x26, 0x26, 0x29));
        context->fillRect(graphics::Rect { 0, 0, bounds().width(), 1 }, graphics::Color::fromBytes(0x36, 0x36, 0x3A));
    }
}

// --- The session -------------------------------------------------------------------------------

void FindBar::begin()
{
    const Range selection = m_textView.selectedRange();
    m_searchStart = selection;
    // A selection that is empty, too long or spread over lines is not taken; the search string of
    // the last session then stands.
    if (selection.length.value > 0 && size_t(selection.length.value) <= kLongestSelectionTaken) {
        const foundation::UString selected = foundation::substring(m_textView.string(), selection);
        if (selected.find_first_of(u"\r\n") == foundation::UString::npos) {
            m_searchString = foundation::toUtf8(selected);
            m_findField->setStringValue(m_searchString);
        }
    }
    // Set before the search, which marks matches only during a session.
    m_searching = true;
    // With an empty search string nothing is selected, so opening the bar leaves the selection as
    // it was.
    search(!m_searchString.empty(), true, true);
    if (appkit::Window* w = window()) {
        // The whole text of the field is selected, so the first key typed replaces the old search
        // string.
        w->makeFirstResponder(m_findField.get());
        if (appkit::FieldEditor* editor = m_findField->currentEditor())
            editor->setSelectedRange(Range { Utf16Offset(0), foundation::length(foundation::fromUtf8(m_findField->stringValue())) });
    }
}

void FindBar::end()
{
    if (!m_searching)
        return;
    // Cleared first, so that a text change from here on no longer starts a search and puts marks
    // back.
    m_searching = false;
    unmark();
    if (appkit::Window* w = window())
        w->makeFirstResponder(&m_textView);
    if (onClose)
        onClose();
}

void FindBar::setSearchString(const std::string& text)
{
    // Leaves the field alone when it already holds the text.
    if (m_findField->stringValue() != text)
        m_findField->setStringValue(text);
    m_searchString = text;
    search(true, true, true);
}

std::string FindBar::countText() const
{
    if (m_searchString.empty())
        return {};
    if (m_matches.empty())
        return "No matches";
    if (!m_current)
        return std::to_string(m_matches.size()) + (m_matches.size() == 1 ? " match" : " matches");
    // The index counts from 0 and the label from 1: index 1 of 5 matches reads "2 of 5".
    return std::to_string(*m_current + 1) + " of " + std::to_string(m_matches.size());
}

// --- Searching ---------------------------------------------------------------------------------

void FindBar::search(bool select, bool forward, bool fromStart)
{
    // Ranges found earlier may no longer fit the text after an edit, so they are replaced and not
    // adjusted.
    m_matches = findMatches(m_textView.string(), foundation::fromUtf8(m_searchString));
    m_current.reset();
    // When typing, "ab" is looked for from m_searchStart and not from the match that "a" had
    // selected.
    const Range selection = fromStart ? m_searchStart : m_textView.selectedRange();
    if (select) {
        m_current = matchIndexFrom(m_matches, selection, forward, fromStart);
    } else {
        // The match that is selected, if any, stays the current one.
        for (size_t i = 0; i < m_matches.size(); ++i)
            if (m_matches[i] == m_textView.selectedRange())
                m_current = i;
    }
    // Comes after m_current is settled, because mark() leaves the current match out.
    if (m_searching)
        mark();
    if (m_current && select)
        selectMatch(*m_current);
    updateCountLabel();
}

void FindBar::selectMatch(size_t index)
{
    m_current = index;
    m_textView.setSelectedRange(m_matches[index]);
    m_textView.scrollRangeToVisible(m_matches[index]);
    // The current match has changed, so the marks are redone: the old one gains a background and
    // the new one loses it.
    if (m_searching)
        mark();
    updateCountLabel();
}

void FindBar::findNext()
{
    if (m_searchString.empty())
        return;
    search(true, true, false);
    if (m_matches.empty())
        appkit::beep();
}

void FindBar::findPrevious()
{
    if (m_searchString.empty())
        return;
    search(true, false, false);
    if (m_matches.empty())
        appkit::beep();
}

void FindBar::replace()
{
    if (m_searchString.empty())
        return;
    // Edits made while no session is open do not update m_matches, so the matches are found again
    // before the selection is compared with them.
    m_matches = findMatches(m_textView.string(), foundation::fromUtf8(m_searchString));
    const Range selection = m_textView.selectedRange();
    const bool onMatch = std::find(m_matches.begin(), m_matches.end(), selection) != m_matches.end();
    if (!onMatch) {
        // The first press goes to an occurrence; the next one replaces it.
        findNext();
        return;
    }
    const foundation::UString replacement = foundation::fromUtf8(m_replaceField->stringValue());
    m_changingText = true;
    // Only the selected match is changed; the search that follows goes on to the next one from the
    // selection this leaves.
    m_textView.replaceRangesAsUserChange({ selection }, replacement, "Replace");
    m_changingText = false;
    search(true, true, false);
}

void FindBar::replaceAll()
{
    if (m_searchString.empty())
        return;
    // Kept in a local list, which stays as it is for the caret position below while the text
    // changes.
    std::vector<Range> matches = findMatches(m_textView.string(), foundation::fromUtf8(m_searchString));
    if (matches.empty()) {
        appkit::beep();
        return;
    }
    const foundation::UString replacement = foundation::fromUtf8(m_replaceField->stringValue());
    m_changingText = true;
    const bool replaced = m_textView.replaceRangesAsUserChange(matches, replacement, "Replace All");
    m_changingText = false;
    if (replaced) {
        // One caret, after the last replacement.
        const int64_t shift = int64_t(matches.size() - 1) * (foundation::length(replacement) - matches.back().length).value;
        // Replacing "ab" by "abcd" at 0, 5 and 9: the two earlier replacements move the last by 2
        // * 2 = 4, so the caret goes to 9 + 4 + 4 = 17. The shift takes the matches to be equally
        // long.
        m_textView.setSelectedRange(Range { matches.back().location + Utf16Offset(shift) + foundation::length(replacement), Utf16Offset(0) });
    }
    // Refreshes the matches and the count without selecting, which would move the caret just
    // placed.
    search(false, true, false);
}

// --- Marks -------------------------------------------------------------------------------------

void FindBar::mark()
{
    // Old marks go first, as they may lie where nothing matches any more.
    unmark();
    appkit::TemporaryAttributes look;
    look.backgroundColor = matchBackgroundColor();
    for (size_t i = 0; i < m_matches.size(); ++i)
        if (!m_current || i != *m_current)
            m_textView.layoutManager().addTemporaryAttributes(look, m_matches[i]);
    m_marked = true;
    m_textView.setNeedsDisplay(true);
}

void FindBar::unmark()
{
    if (!m_marked)
        return;
    // Covers the whole text and not m_matches, since search() has already put the new matches
    // there when this runs. Temporary backgrounds from elsewhere are removed with them.
    m_textView.layoutManager().removeTemporaryAttribute(appkit::TemporaryAttributeName::BackgroundColor,
                                                        Range { Utf16Offset(0), m_textView.textStorage().length() });
    m_marked = false;
    m_textView.setNeedsDisplay(true);
}

void FindBar::updateCountLabel() { m_countLabel->setStringValue(countText()); }

// --- Keys and typing ---------------------------------------------------------------------------

bool FindBar::control(appkit::Control& control, appkit::FieldEditor&, const appkit::Selector& command)
{
    // Returning true tells the field that the command was dealt with here; any command not listed
    // returns false and keeps its usual effect.
    if (command == "cancelOperation:") {
        end();
        return true;
    }
    // Tab and Shift-Tab go between the two fields; Alt-Return replaces every match.
    if (command == "insertTab:" || command == "insertBacktab:") {
        if (appkit::Window* w = window())
            w->makeFirstResponder(command == "insertTab:" ? m_replaceField.get() : m_findField.get());
        return true;
    }
    if (command == "insertNewlineIgnoringFieldEditor:") {
        replaceAll();
        return true;
    }
    if (command == "insertNewline:") {
        // Return replaces in the second field; in the first it goes to the next match, or to the
        // previous one with Shift.
        if (&control == m_replaceField.get()) {
            replace();
            return true;
        }
        const appkit::Event* event = appkit::Application::shared().currentEvent();
        // Without a current event the Shift state is unknown, and the search goes forward.
        if (event && (event->modifierFlags & appkit::ShiftKeyMask))
            findPrevious();
        else
            findNext();
        return true;
    }
    return false;
}

void FindBar::controlTextDidChange(appkit::TextField& field)
{
    // Typing a replacement needs no search: its field is read when a replacement is made.
    if (&field != m_findField.get())
        return;
    m_searchString = field.stringValue();
    search(true, true, true);
}

} // namespace editor
