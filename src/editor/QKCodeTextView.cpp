/*
 * Implements a text view for code, with typing aids, undoable edits, word commands, completion and
 * marks for errors and equal words. An announced edit first passes `shouldChangeTextInRange` or
 * its plural form, which records the edited range; then the storage changes, and `didChangeText`
 * leads to `textDidChange`, which measures the change in length, starts or ends completion and
 * posts a notification. Listeners read the edited range, so that order must hold. Typing and line
 * commands first have a free function plan the edit and then apply the plan.
 */
#include "editor/QKCodeTextView.h"

#include "editor/CodeTextCharacters.h"
#include "editor/DoubleClickSelection.h"
#include "editor/EditorContextMenu.h"
#include "editor/EqualWordHighlighting.h"
#include "editor/LineCommands.h"
#include "editor/QKAutoCompleteController.h"
#include "editor/QKCodeLayoutManager.h"
#include "editor/QKCodeView.h"
#include "editor/WordMoves.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace editor {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

QKCodeTextView::QKCodeTextView(QKCodeView* codeView, graphics::Rect frame)
    : appkit::TextView(frame)
    , m_codeView(codeView)
{
    m_settings.variableCharacters = defaultVariableCharacters();
    m_lineNumbersManager = std::make_unique<QKCodeLineNumbersManager>(textStorage());
    replaceLayoutManager(std::make_unique<QKCodeLayoutManager>(*this));
    setDrawsBackground(true);
    m_selectionObserver = foundation::ScopedObserver(
        foundation::NotificationCenter::defaultCenter(),
        foundation::NotificationCenter::defaultCenter().addObserver(DidChangeSelectionNotification, this,
                                                                    [this](const foundation::Notification&) { selectionDidChange(); }));
    // `validateAction` tests these same three names, so a new command that must be off in a
    // read-only view has to be added there too.
    addAction("shiftLeft:", [this](appkit::Responder*) { shiftLeft(); });
    addAction("shiftRight:", [this](appkit::Responder*) { shiftRight(); });
    addAction("commentSelection:", [this](appkit::Responder*) { commentSelection(); });
}

QKCodeTextView::~QKCodeTextView()
{
    // The timer may still be waiting when the view goes; it is stopped so that it does not fire
    // for nothing.
    if (m_autoCompleteTimer)
        m_autoCompleteTimer->invalidate();
}

// --- Edits -------------------------------------------------------------------------------------

bool QKCodeTextView::shouldChangeTextInRange(Range range, const UString* replacement)
{
    if (replacement) {
        // This replacement comes back into the present method with the pair's own range, so
        // `emptyPairDeletion` must give no answer for that range, or the two calls would repeat
        // without end.
        if (std::optional<Range> pair = emptyPairDeletion(string(), range, *replacement, m_settings)) {
            // Both characters of the empty pair go in one undoable edit of their own.
            replaceCharactersInRange(*pair, u"", true);
            setSelectedRange(Range { pair->location, Utf16Offset(0) });
            // False makes the caller drop its own deletion, since the text has already been
            // changed here.
            return false;
        }
    }
    // A null replacement stays null, so the plural method neither hides the actions nor records an
    // edited range.
    if (!replacement)
        return shouldChangeTextInRanges({ range }, nullptr);
    const std::vector<UString> replacements { *replacement };
    return shouldChangeTextInRanges({ range }, &replacements);
}

bool QKCodeTextView::shouldChangeTextInRanges(const std::vector<Range>& ranges, const std::vector<UString>* replacements)
{
    // Links painted over the text would no longer describe it once its characters change.
    if (replacements && m_codeView && m_codeView->textActionsDelegate())
        m_codeView->textActionsDelegate()->hideActions();
    const bool allowed = appkit::TextView::shouldChangeTextInRanges(ranges, replacements);
    if (allowed && !ranges.empty() && replacements) {
        // The edited range describes the text after the edit. Replacing {2, 1} and {10, 3} by four
        // characters each gives the union {2, 11} and a difference of 3 + 1, so {2, 15} is
        // recorded.
        Range unionRange = ranges.front();
        int64_t difference = 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            // A range without a matching replacement counts as deleted.
            const int64_t replacementLength = i < replacements->size() ? foundation::length((*replacements)[i]).value : 0;
            difference += replacementLength - ranges[i].length.value;
            unionRange = Range::fromBounds(std::min(unionRange.location, ranges[i].location), std::max(unionRange.end(), ranges[i].end()));
        }
        m_editedRange = Range { unionRange.location, Utf16Offset(std::max<int64_t>(0, unionRange.length.value + difference)) };
    }
    return allowed;
}

void QKCodeTextView::didChangeText()
{
    appkit::TextView::didChangeText();
    // `m_typing` is true only inside the typing and deleting methods below, so other edits that
    // arrive here count as made by the program.
    textDidChange(m_typing);
}

void QKCodeTextView::textDidChange(bool fromUserTyping)
{
    m_editedDate = std::chrono::system_clock::now();
    const int64_t length = textStorage().length().value;
    // The net change in length, which `maybeAutoComplete` reads; it must be set before that call.
    // The notification goes out last, when date, length and completion state are up to date.
    m_editedLength = length - m_lastStringLength;
    m_lastStringLength = length;
    maybeAutoComplete(fromUserTyping);
    foundation::NotificationCenter::defaultCenter().post(QKCodeTextViewTextDidChangeNotification, this);
}

void QKCodeTextView::setString(foundation::UStringView text)
{
    // The whole new text counts as edited, so a reader of the edited range, such as the ruler,
    // starts again from the first line.
    m_editedRange = Range { Utf16Offset(0), foundation::length(text) };
    appkit::TextView::setString(text);
    textDidChange(false);
}

void QKCodeTextView::replaceCharactersInRange(Range range, foundation::UStringView text, bool undo)
{
    range = foundation::safeRange(string(), range);
    // The announced path: ask, change the storage, then report. A refusal leaves the storage to
    // whoever refused, who may already have made a change of their own. With undo asked for in a
    // view that is not editable, the unannounced path below is taken.
    if (undo && isEditable()) {
        const UString replacement(text);
        if (!shouldChangeTextInRange(range, &replacement))
            return;
        textStorage().beginEditing();
        textStorage().replaceCharacters(range, text, typingAttributes());
        textStorage().endEditing();
        undoManager().setActionName("Content Change");
        didChangeText();
        return;
    }
    // Not announced: the text view drops its undo steps, which no longer fit the text.
    if (string().empty()) {
        // `setString` calls `textDidChange`, so filling an empty text does post this class's
        // notification, whereas the plain replacement below makes no such call.
        setString(text);
        return;
    }
    textStorage().replaceCharacters(range, text, typingAttributes());
}

bool QKCodeTextView::replaceAsUserChange(Range range, foundation::UStringView text)
{
    return replaceRangesAsUserChange({ range }, text);
}

// --- Typing aids -------------------------------------------------------------------------------

void QKCodeTextView::insertText(const UString& text)
{
    const Range selection = selectedRange();
    TypedTextPlan plan;
    // The typing aids plan for one selection only; with several, the text is inserted as typed.
    if (selectedRanges().size() == 1) {
        plan = planTypedText(string(), selection, text, m_settings);
    } else {
        plan.kind = TypedTextPlan::Kind::InsertTyped;
    }
    // Set before the switch because the insertion reaches `didChangeText` inside it. Length is in
    // UTF-16 units, so an emoji of two units does not count as one typed character.
    m_typing = foundation::length(text).value == 1;
    switch (plan.kind) {
    case TypedTextPlan::Kind::InsertTyped:
    case TypedTextPlan::Kind::InsertPlainly:
        appkit::TextView::insertText(text);
        break;
    case TypedTextPlan::Kind::StepOver:
        // Only the selection moves: the text, the undo steps and the edited range stay as they
        // are.
        setSelectedRange(plan.selection);
        break;
    case TypedTextPlan::Kind::Replace:
        // The kind is set back to None whether or not the replacement is allowed; the planned
        // selection is applied only if it is, because it fits only the changed text.
        setTypingKind(TypingKind::Insert);
        if (replaceAsUserChange(plan.range, plan.replacement))
            setSelectedRangesKeepingTyping({ plan.selection });
        setTypingKind(TypingKind::None);
        break;
    }
    m_typing = false;
}

void QKCodeTextView::insertNewline()
{
    const Range selection = selectedRange();
    // With several selections there is no single line to take the indentation from, so the base
    // class just breaks the lines.
    if (selectedRanges().size() != 1) {
        appkit::TextView::insertNewline();
        return;
    }
    // The line break and the new line's indentation are one edit (one undo step): the plan is
    // made over the text as the line break alone would leave it. It reads the line the break ends
    // and the line the caret then starts, so the lines around the selection are all it is given
    // (from the line of the character before it, which a lone CR before the caret joins), not a
    // copy of a long program.
    const UString& text = string();
    const Utf16Offset before = std::max(Utf16Offset(0), selection.location - Utf16Offset(1));
    // In "a\n  foo" with the caret at 7, `before` is 6, `from` is 2 and `to` is 7. `after` becomes
    // "  foo\n" and the planner gets caret 8 - 2 = 6, the start of the new line within this
    // excerpt. At the very start of the text `before` is held at 0.
    const Utf16Offset from = std::min(foundation::lineRangeForLocation(text, before).location, selection.location);
    const Utf16Offset to = std::max(foundation::lineRangeForLocation(text, selection.end()).end(), selection.end());
    UString after(foundation::UStringView(text).substr(size_t(from.value), size_t((selection.location - from).value)));
    after += u"\n";
    after += foundation::UStringView(text).substr(size_t(selection.end().value), size_t((to - selection.end()).value));
    const Utf16Offset caret = selection.location + Utf16Offset(1);
    const NewlinePlan plan = planNewline(after, caret - from, m_settings);
    setTypingKind(TypingKind::Insert);
    // `afterCaret` is inserted too but lies behind the caret, which ends up between the two parts.
    // The caret is reckoned in the whole text again, not in the excerpt.
    if (replaceAsUserChange(selection, u"\n" + plan.beforeCaret + plan.afterCaret))
        setSelectedRangesKeepingTyping({ Range { caret + foundation::length(plan.beforeCaret), Utf16Offset(0) } });
    setTypingKind(TypingKind::None);
}

void QKCodeTextView::insertTab()
{
    const Range selection = selectedRange();
    const UString& text = string();
    if (selection.length.value > 0) {
        // A selection that starts within its first line's indentation shifts its lines right.
        const Range line = foundation::lineRangeForLocation(text, selection.location);
        // In "    foo" the scan stops at 4, so a selection starting at 0 to 4 shifts the lines and
        // one starting at 5 does not. The length test ends the scan in a text that closes with
        // blanks.
        int64_t firstNonBlank = line.location.value;
        while (firstNonBlank < foundation::length(text).value && (text[size_t(firstNonBlank)] == u' ' || text[size_t(firstNonBlank)] == u'\t'))
            ++firstNonBlank;
        if (selection.location.value <= firstNonBlank) {
            shiftRight();
            return;
        }
    }
    if (m_settings.indentWithSpaces) {
        // Goes through `insertText`, so the same plan and typing rules apply as for typed text.
        insertText(tabInsertion(text, selection.location, m_settings));
        return;
    }
    // When indenting with tabs, a selection that starts after the indentation is not replaced: the
    // caret moves to its end and no tab goes in.
    if (selection.length.value > 0) {
        setSelectedRange(Range { selection.end(), Utf16Offset(0) });
        return;
    }
    appkit::TextView::insertTab();
}

void QKCodeTextView::deleteBackward()
{
    // Marks the deletion as typing, so that an open completion pop-up can follow it;
    // `maybeAutoComplete` then decides by how much the text shrank.
    m_typing = true;
    appkit::TextView::deleteBackward();
    m_typing = false;
}

void QKCodeTextView::deleteForward()
{
    m_typing = true;
    appkit::TextView::deleteForward();
    m_typing = false;
}

namespace {

void applyLinePlan(QKCodeTextView& view, const LineEditPlan& plan, const std::function<bool(Range, foundation::UStringView)>& replace)
{
    if (plan.beep)
        appkit::beep();
    // After a refusal the selections stay, because the planned ones belong to the changed text. A
    // plan that changes no text skips the replacement and can still move the selections.
    if (plan.changesText() && !replace(plan.replaced, plan.replacement))
        return;
    if (!plan.selections.empty())
        view.setSelectedRanges(plan.selections);
}

} // namespace

void QKCodeTextView::shiftRight()
{
    // All selections go into one plan with one replaced range, so the command is a single edit
    // however many lines it covers.
    applyLinePlan(*this, planShiftRight(string(), selectedRanges(), m_settings),
                  [this](Range r, foundation::UStringView t) { return replaceAsUserChange(r, t); });
}

void QKCodeTextView::shiftLeft()
{
    applyLinePlan(*this, planShiftLeft(string(), selectedRanges(), m_settings),
                  [this](Range r, foundation::UStringView t) { return replaceAsUserChange(r, t); });
}

void QKCodeTextView::commentSelection()
{
    applyLinePlan(*this, planCommentSelection(string(), selectedRanges(), m_settings),
                  [this](Range r, foundation::UStringView t) { return replaceAsUserChange(r, t); });
}

// --- Words -------------------------------------------------------------------------------------

void QKCodeTextView::applyWordSelection(Range range) { setSelectedRange(foundation::safeRange(string(), range)); }

// The `editor::` prefix is needed: inside the class the bare name would find this method and not
// the free function.
void QKCodeTextView::moveWordLeft() { applyWordSelection(editor::moveWordLeft(string(), m_settings.variableCharacters, selectedRange())); }
void QKCodeTextView::moveWordRight() { applyWordSelection(editor::moveWordRight(string(), m_settings.variableCharacters, selectedRange())); }
void QKCodeTextView::moveWordLeftAndModifySelection()
{
    applyWordSelection(editor::moveWordLeftAndModifySelection(string(), m_settings.variableCharacters, selectedRange()));
}
void QKCodeTextView::moveWordRightAndModifySelection()
{
    applyWordSelection(editor::moveWordRightAndModifySelection(string(), m_settings.variableCharacters, selectedRange()));
}

void QKCodeTextView::deleteWordBackward()
{
    const Range range = deleteWordBackwardRange(string(), m_settings.variableCharacters, selectedRange());
    // An empty range means there is nothing to delete; skipping it avoids an edit and a
    // notification without any change.
    if (range.length.value > 0)
        replaceAsUserChange(range, u"");
}

void QKCodeTextView::deleteWordForward()
{
    const Range range = deleteWordForwardRange(string(), m_settings.variableCharacters, selectedRange());
    if (range.length.value > 0)
        replaceAsUserChange(range, u"");
}

Range QKCodeTextView::selectionRangeForProposedRange(Range proposed, appkit::SelectionGranularity granularity)
{
    const Range wordRange = appkit::TextView::selectionRangeForProposedRange(proposed, granularity);
    const foundation::Utf16Offset length = foundation::length(string());
    // At or past the end there is no character under the click, and the one-character range built
    // below would lie outside the text, so the base class's answer stands.
    if (granularity != appkit::SelectionGranularity::Word || proposed.location >= length)
        return wordRange;
    const Range clicked { proposed.location, Utf16Offset(1) };
    const DoubleClickSelection selection = selectionRangeForDoubleClick(string(), clicked, wordRange);
    if (selection.beep)
        appkit::beep();
    return selection.range;
}

void QKCodeTextView::highlightEqualWordsToSelection()
{
    // A caret boxes nothing: the visible words are searched only for a selected word (every
    // keystroke moves the caret).
    const Range selection = selectedRange();
    const Range lines = selection.length.value > 0 ? visibleLineRange() : Range::notFound();
    const EqualWords words = lines.isNotFound() ? EqualWords {} : equalWordsToSelection(string(), rangesForVisibleWords(string(), lines), selection);
    // An empty result is compared as well, so going from a selected word back to a caret removes
    // the boxes once, and further caret moves ask for no redraw.
    if (words.selectedName == m_selectedName && words.boxes == m_equalNameRanges)
        return;
    m_selectedName = words.selectedName;
    m_equalNameRanges = words.boxes;
    setNeedsDisplay(true);
}

// --- Selection and completion ------------------------------------------------------------------

void QKCodeTextView::selectionDidChange()
{
    // A selected stretch leaves no partial word at a caret to complete. A mere caret move does not
    // end completion here.
    if (selectedRange().length.value > 0)
        completeEnd();
    highlightEqualWordsToSelection();
    foundation::NotificationCenter::defaultCenter().post(QKCodeTextViewSelectionDidChangeNotification, this);
}

void QKCodeTextView::maybeAutoComplete(bool fromUserTyping)
{
    // When the text gets shorter and no pop-up is open, completion is neither started nor ended.
    if (m_editedLength < 0 && !QKAutoCompleteController::sharedInstance().isVisible())
        return;
    // Only a typed character (or one deleted while the pop-up shows) opens completion; text set
    // or replaced by the program (a file loaded, a snippet, a plug-in) ends it.
    if (fromUserTyping && std::abs(m_editedLength) == 1)
        completeWithDelay();
    else
        completeEnd();
}

void QKCodeTextView::completeWithDelay()
{
    // Each typed character restarts the wait, so completion opens only after a pause in the
    // typing.
    if (m_autoCompleteTimer)
        m_autoCompleteTimer->invalidate();
    m_autoCompleteTimer.reset();
    // A negative delay turns delayed completion off; a wait begun earlier has already been
    // cancelled above.
    if (m_autoCompleteDelay < 0)
        return;
    // The callback must not keep the view alive or use it after it has gone. `weak_from_this`
    // needs a view owned by a shared pointer; for any other view the lock fails and nothing is
    // completed.
    std::weak_ptr<appkit::Responder> weak = weak_from_this();
    m_autoCompleteTimer = dispatch::Timer::scheduled(dispatch::Seconds(m_autoCompleteDelay), false, [weak](dispatch::Timer&) {
        if (auto self = std::static_pointer_cast<QKCodeTextView>(weak.lock())) {
            // Cleared before `complete`, so `hasPendingAutoComplete` is already false while the
            // completion runs.
            self->m_autoCompleteTimer.reset();
            self->complete();
        }
    });
}

bool QKCodeTextView::hasPendingAutoComplete() const { return m_autoCompleteTimer != nullptr; }

void QKCodeTextView::completeIfPending()
{
    // Without a waiting timer nothing happens, so calling this again does not complete a second
    // time. With one, the timer is stopped first, or it would complete once more later.
    if (!m_autoCompleteTimer)
        return;
    m_autoCompleteTimer->invalidate();
    m_autoCompleteTimer.reset();
    complete();
}

// One controller serves all the views, which is why the view passes itself along.
void QKCodeTextView::complete() { QKAutoCompleteController::sharedInstance().completeForTextView(*this); }

void QKCodeTextView::completeEnd() { QKAutoCompleteController::sharedInstance().completeEnd(*this); }

Range QKCodeTextView::rangeForUserCompletion()
{
    // The delegate's range goes with the delegate's completions below; without a delegate the
    // range and the words both come from the base class.
    if (m_codeView && m_codeView->autoCompleteDelegate())
        return m_codeView->autoCompleteDelegate()->rangeForUserCompletion();
    return appkit::TextView::rangeForUserCompletion();
}

QKAutoCompletionSet QKCodeTextView::completionSetForPartialWordRange(Range range, int64_t*)
{
    // The delegate conveys the preselection through the set; the index is not passed on.
    if (m_codeView && m_codeView->autoCompleteDelegate())
        return m_codeView->autoCompleteDelegate()->completionsForPartialWordRange(range, nullptr);
    QKAutoCompletionSet set;
    set.selection = true;
    // The base class gives bare words, so these entries carry no description and no anchor.
    for (const UString& word : appkit::TextView::completionsForPartialWordRange(range, nullptr))
        set.completions.emplace_back(foundation::toUtf8(word), std::string(), std::nullopt, false);
    return set;
}

std::vector<UString> QKCodeTextView::completionsForPartialWordRange(Range range, long* indexOfSelectedItem)
{
    // The index is passed on only to the base class; with a delegate the caller's value is left as
    // it was.
    if (!(m_codeView && m_codeView->autoCompleteDelegate()))
        return appkit::TextView::completionsForPartialWordRange(range, indexOfSelectedItem);
    std::vector<UString> words;
    for (const QKAutoCompletion& completion : m_codeView->autoCompleteDelegate()->completionsForPartialWordRange(range, nullptr).completions)
        words.push_back(foundation::fromUtf8(completion.word));
    return words;
}

// --- Errors and invisibles ---------------------------------------------------------------------

void QKCodeTextView::setErrors(std::vector<QKCodeError> errors)
{
    // Every keystroke clears the errors: with none shown there is nothing to draw again.
    if (errors == m_errors)
        return;
    m_errors = std::move(errors);
    setNeedsDisplay(true);
    // The ruler is a separate view that colours its numbers from `errors()`, so it needs a redraw
    // of its own.
    if (m_codeView && m_codeView->lineNumberRulerView())
        m_codeView->lineNumberRulerView()->setNeedsDisplay(true);
}

Range QKCodeTextView::rangeForError(const QKCodeError& error) const
{
    if (!error.hasPosition())
        return Range::notFound();
    return m_lineNumbersManager->rangeForLineIndex(error.lineIndex.toIndex(), std::max(Utf16Offset(0), error.columnIndex.toIndex()));
}

void QKCodeTextView::setShowInvisibleCharacters(bool show)
{
    m_showInvisibleCharacters = show;
    setNeedsDisplay(true);
}

void QKCodeTextView::removeTemporaryForegroundColor(Range range)
{
    layoutManager().removeTemporaryAttribute(appkit::TemporaryAttributeName::ForegroundColor, range);
}

void QKCodeTextView::setTemporaryForegroundColor(const graphics::Color& color, Range range)
{
    // The colour is kept by the layout manager and not in the text storage, so painting it makes
    // no edit, no undo step and no text notification.
    appkit::TemporaryAttributes attributes;
    attributes.foregroundColor = color;
    layoutManager().setTemporaryAttributes(attributes, range);
}

void QKCodeTextView::setTemporaryForegroundColors(const graphics::Color& color, std::span<const Range> ranges)
{
    appkit::TemporaryAttributes attributes;
    attributes.foregroundColor = color;
    // Hands over all the ranges in one call instead of one call for each.
    layoutManager().setTemporaryAttributes(attributes, ranges);
}

void QKCodeTextView::replaceTemporaryForegroundColors(Range range, std::span<const Range> coloured, std::span<const graphics::Color> colours)
{
    layoutManager().replaceTemporaryForegroundColors(range, coloured, colours);
}

// --- Caret and drawing -------------------------------------------------------------------------

float QKCodeTextView::caretHeight() const
{
    // Rounded up to whole points: a minimum line height of 16 gives 17.6 and so a caret of 18.
    return static_cast<float>(std::ceil(defaultParagraphStyle().minimumLineHeight * 1.1));
}

void QKCodeTextView::drawInsertionPointInRect(const graphics::Rect& rect, const graphics::Color& color, bool turnedOn)
{
    // Only the place is taken from `rect`; width and height are the view's own.
    appkit::TextView::drawInsertionPointInRect(graphics::Rect { rect.origin.x, rect.origin.y, m_caretWidth, caretHeight() }, color, turnedOn);
}

void QKCodeTextView::setNeedsDisplayInRect(const graphics::Rect& rect)
{
    // The caret can be larger than the rectangle the base class asks to redraw. Without this
    // widening, parts of it would stay on screen after it blinks or moves.
    graphics::Rect widened = rect;
    widened.size.width = std::max<double>(widened.size.width, m_caretWidth);
    widened.size.height = std::max<double>(widened.size.height, caretHeight());
    appkit::TextView::setNeedsDisplayInRect(widened);
}

void QKCodeTextView::drawRect(const graphics::Rect& dirtyRect)
{
    // The base class draws first, so that the boxes lie on top of the text and its background.
    appkit::TextView::drawRect(dirtyRect);
    graphics::Context* context = graphics::Context::current();
    if (!context || m_equalNameRanges.empty())
        return;
    // A thin box around every other visible occurrence of the selected word.
    const graphics::Color boxColor = graphics::Color::fromBytes(0x5A, 0x5A, 0x5E);
    for (const Range& range : m_equalNameRanges) {
        const graphics::Rect box = rectForRange(range);
        context->fillRect(graphics::Rect { box.minX(), box.minY(), box.width(), 1 }, boxColor);
        // The bottom and right strips start one point inside the far edge, so the box stays within
        // the word's rectangle.
        context->fillRect(graphics::Rect { box.minX(), box.maxY() - 1, box.width(), 1 }, boxColor);
        context->fillRect(graphics::Rect { box.minX(), box.minY(), 1, box.height() }, boxColor);
        context->fillRect(graphics::Rect { box.maxX() - 1, box.minY(), 1, box.height() }, boxColor);
    }
}

// --- Focus, keys, links and paste --------------------------------------------------------------

bool QKCodeTextView::resignFirstResponder()
{
    // Posted before the base class answers, so it goes out even if the focus is then kept. The
    // sender is null, so the notification does not say which view it concerns.
    foundation::NotificationCenter::defaultCenter().post(QKCodeTextViewResignFirstResponderNotification, nullptr);
    return appkit::TextView::resignFirstResponder();
}

void QKCodeTextView::flagsChanged(const appkit::Event& event)
{
    appkit::TextView::flagsChanged(event);
    // The hosts report the Control key as the Command flag.
    if (m_codeView)
        m_codeView->setShowActions((event.modifierFlags & appkit::CommandKeyMask) != 0);
}

bool QKCodeTextView::validateAction(const appkit::Selector& action) const
{
    if (action == "shiftLeft:" || action == "shiftRight:" || action == "commentSelection:")
        return isEditable();
    return appkit::TextView::validateAction(action);
}

void QKCodeTextView::rightMouseDown(const appkit::Event& event)
{
    // The view takes the focus before the menu is made, so that commands sent to the first
    // responder reach this view.
    if (window() && window()->firstResponder() != this)
        window()->makeFirstResponder(this);
    const graphics::Point location = convertPointFromView(event.locationInWindow, nullptr);
    appkit::popUpMenuPositioningItem(makeEditorContextMenu(*this), -1, location, *this);
}

void QKCodeTextView::clickedOnLink(const appkit::TextLink& link, Utf16Offset characterIndex)
{
    // Null for a link that carries some other kind of value; the base class handles those.
    const ActionLink* action = appkit::textLinkValue<ActionLink>(link);
    if (!action) {
        appkit::TextView::clickedOnLink(link, characterIndex);
        return;
    }
    // Copied because an observer of the notification may change the text and with it the link,
    // while `onClickedLink` still needs the values afterwards.
    const ActionLink copy = *action;
    foundation::NotificationCenter::defaultCenter().post(QKCodeTextViewClickedOnLinkNotification, this,
                                                         foundation::Json { { "name", copy.name }, { "type", copy.type } });
    if (onClickedLink)
        onClickedLink(copy);
}

void QKCodeTextView::paste()
{
    foundation::NotificationCenter::defaultCenter().post(HideActionsNotification, nullptr);
    bool announced = false;
    for (const std::filesystem::path& path : appkit::Pasteboard::general().filenames()) {
        std::string extension = path.extension().string();
        // The path's extension includes its dot: "photo.JPG" gives ".JPG", then "JPG", and in
        // lower case "jpg".
        if (!extension.empty())
            extension.erase(0, 1);
        // Taken as unsigned because `std::tolower` is undefined for negative values, which a plain
        // `char` can hold in a non-ASCII name.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const char* name = nullptr;
        if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "tif" || extension == "gif")
            name = QKCodeTextViewPastedImageNotification;
        else if (extension == "mov" || extension == "mp4" || extension == "m4a")
            name = QKCodeTextViewPastedVideoNotification;
        else if (extension == "coffee" || extension == "js")
            name = QKCodeTextViewPastedModuleNotification;
        if (!name)
            continue;
        // Each recognised file gets its own notification, with this view as sender, and the text
        // itself is not touched here.
        foundation::NotificationCenter::defaultCenter().post(name, this, foundation::Json { { "filePath", path.string() } });
        announced = true;
    }
    // The normal paste runs only if no file was recognised. With "a.png" and "b.txt" on the
    // pasteboard the image is announced and nothing is inserted as text.
    if (!announced)
        appkit::TextView::paste();
}

// --- Geometry ----------------------------------------------------------------------------------

graphics::Rect QKCodeTextView::visibleContentRect() const
{
    appkit::ScrollView* scrollView = appkit::enclosingScrollView(*this);
    // Outside a scroll view the rectangle is empty, and the visible range is then worked out from
    // that.
    return scrollView ? scrollView->documentVisibleRect() : graphics::Rect {};
}

Range QKCodeTextView::visibleRange()
{
    graphics::Rect rect = visibleContentRect();
    const graphics::Point origin = textContainerOrigin();
    // The layout manager counts from the text container's origin, not the view's: with an origin
    // of y = 8, a visible top of 100 becomes 92. `rectForRange` adds the same offset back.
    rect.origin.x -= origin.x;
    rect.origin.y -= origin.y;
    return layoutManager().glyphRangeForBoundingRect(rect);
}

// The visible glyph range is used as a character range and widened to whole lines, so words cut by
// the edge of the view are included.
Range QKCodeTextView::visibleLineRange() { return m_lineNumbersManager->lineRangeForRange(visibleRange()); }

foundation::LineIndices QKCodeTextView::visibleLineIndices() { return m_lineNumbersManager->lineIndicesForRange(visibleRange()); }

graphics::Rect QKCodeTextView::rectForRange(Range range)
{
    // Takes a character range as a glyph range, on the same one-to-one footing as the layout
    // manager's selection range.
    graphics::Rect rect = layoutManager().boundingRectForGlyphRange(range);
    const graphics::Point origin = textContainerOrigin();
    rect.origin.x += origin.x;
    rect.origin.y += origin.y;
    return rect;
}

} // namespace editor
