/*
 * Edits, selects and draws text held in a TextStorage and laid out by a LayoutManager. Key presses
 * become named commands or typed text; editing commands end in replaceRangesAsUserChange, which
 * asks permission, records the undo step, changes the storage, announces the change and places the
 * carets. The storage's notification comes back to storageDidProcessEditing, which drops the undo
 * steps when the edit was not announced through shouldChangeTextInRanges. Selection changes meet
 * in setSelectedRangesKeepingTyping, so m_anchor must be set again after it by callers that want
 * another anchor. Layout works in container coordinates, and the view adds or subtracts m_inset at
 * the border between the two.
 */
#include "platform/appkit/TextView.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TextBoundaries.h"
#include "platform/appkit/TextKeyBindings.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Timer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/RtfWriter.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>

namespace appkit {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;
using graphics::Point;
using graphics::Rect;

namespace {

// Sorted, clamped to the text, overlapping ones joined; a caret at 0 when nothing is left.
std::vector<Range> normalizedRanges(std::vector<Range> ranges, Utf16Offset length)
{
    // The end is tested by subtraction because location plus length could overflow: with a text of
    // 10, a range at 4 with the largest possible length has its end set to 10. A range at -3 of
    // length 5 becomes 0 to 2, and a negative length becomes a caret.
    for (Range& range : ranges) {
        Utf16Offset start = std::clamp(range.location, Utf16Offset(0), length);
        Utf16Offset end = std::clamp(range.location.value > length.value - range.length.value ? length : range.end(), start, length);
        range = Range::fromBounds(start, end);
    }
    // Merging looks back at just the last merged range, which is enough once the ranges are in
    // ascending order.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.location < b.location || (a.location == b.location && a.length < b.length); });
    std::vector<Range> merged;
    for (const Range& range : ranges) {
        // Overlapping ranges join, and so do equal ones (two carets at one place); touching
        // ones stay apart.
        if (!merged.empty() && (range.location < merged.back().end() || range == merged.back())) {
            merged.back() = Range::fromBounds(merged.back().location, std::max(merged.back().end(), range.end()));
            continue;
        }
        merged.push_back(range);
    }
    // Callers take front() of the result without a test, so the list must not be empty.
    if (merged.empty())
        merged.push_back(Range {});
    return merged;
}

} // namespace

// One undo step of text: put `before[i]` back over `after[i]` (ranges in the text as it is after
// the change, ascending).
struct TextView::TextChange {
    // `after` and `before` run in parallel and have the same size. Typing "ab" over "xyz" at 3
    // records the range at 3 of length 2 and the text "xyz". `kind` decides whether later typing
    // may extend the step.
    std::vector<Range> after;
    std::vector<UString> before;
    TypingKind kind;
};

TextView::TextView(Rect frame)
    : View(frame)
    , m_storage(std::make_unique<TextStorage>())
    , m_layoutManager(std::make_unique<LayoutManager>())
{
    // The typing attributes and the invalidation handler are in place before the storage is
    // attached, so the first layout already uses the one and reports through the other.
    m_typingAttributes.font = graphics::Font::systemFont(12);
    m_typingAttributes.foregroundColor = graphics::Color::black();
    // sizeToFitText does not shrink the view below the height it was created with.
    m_minimumHeight = frame.height();
    textContainer().setContainerSize({ std::max(0.0, frame.width()), TextContainer::kUnbounded });
    m_layoutManager->setTypingAttributes(m_typingAttributes);
    m_layoutManager->setInvalidationHandler([this] { layoutDidChange(); });
    m_layoutManager->setTextStorage(m_storage.get());
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Observes this view's own storage alone; edits of other storages on the same notification
    // center do not arrive here.
    m_storageObserver = foundation::ScopedObserver(center, center.addObserver(TextStorage::DidProcessEditingNotification, m_storage.get(),
                                                                              [this](const foundation::Notification&) { storageDidProcessEditing(); }));
    registerActions();
}

TextView::~TextView()
{
    // The timer's closure and the layout handler both capture this view by plain pointer, so both
    // are cut off before the members are destroyed.
    stopInsertionPointBlink();
    m_layoutManager->setInvalidationHandler({});
}

void TextView::replaceLayoutManager(std::unique_ptr<LayoutManager> manager)
{
    // A null manager is ignored, which keeps m_layoutManager usable without a test everywhere
    // else.
    if (!manager)
        return;
    // The new manager takes over the container's settings, such as its size, before it sees any
    // text. The old one loses its handler first, so that detaching it from the storage cannot call
    // back into the view, and it is detached before the assignment destroys it.
    manager->textContainer() = m_layoutManager->textContainer();
    m_layoutManager->setInvalidationHandler({});
    m_layoutManager->setTextStorage(nullptr);
    m_layoutManager = std::move(manager);
    m_layoutManager->setTypingAttributes(m_typingAttributes);
    m_layoutManager->setInvalidationHandler([this] { layoutDidChange(); });
    m_layoutManager->setTextStorage(m_storage.get());
}

void TextView::registerActions()
{
    // Maps the selectors that key bindings and menus send to the methods that carry them out. A
    // selector missing here is not found as an action by performAction through this table, so a
    // new command needs its line.
    const std::pair<const char*, void (TextView::*)()> commands[] = {
        { "insertNewline:", &TextView::insertNewline },
        { "insertNewlineIgnoringFieldEditor:", &TextView::insertNewlineIgnoringFieldEditor },
        { "insertTab:", &TextView::insertTab },
        { "insertBacktab:", &TextView::insertBacktab },
        { "deleteBackward:", &TextView::deleteBackward },
        { "deleteForward:", &TextView::deleteForward },
        { "deleteWordBackward:", &TextView::deleteWordBackward },
        { "deleteWordForward:", &TextView::deleteWordForward },
        { "moveLeft:", &TextView::moveLeft },
        { "moveRight:", &TextView::moveRight },
        { "moveUp:", &TextView::moveUp },
        { "moveDown:", &TextView::moveDown },
        { "moveWordLeft:", &TextView::moveWordLeft },
        { "moveWordRight:", &TextView::moveWordRight },
        { "moveToBeginningOfLine:", &TextView::moveToBeginningOfLine },
        { "moveToEndOfLine:", &TextView::moveToEndOfLine },
        { "moveToBeginningOfParagraph:", &TextView::moveToBeginningOfParagraph },
        { "moveToEndOfParagraph:", &TextView::moveToEndOfParagraph },
        { "moveToBeginningOfDocument:", &TextView::moveToBeginningOfDocument },
        { "moveToEndOfDocument:", &TextView::moveToEndOfDocument },
        { "moveLeftAndModifySelection:", &TextView::moveLeftAndModifySelection },
        { "moveRightAndModifySelection:", &TextView::moveRightAndModifySelection },
        { "moveUpAndModifySelection:", &TextView::moveUpAndModifySelection },
        { "moveDownAndModifySelection:", &TextView::moveDownAndModifySelection },
        { "moveWordLeftAndModifySelection:", &TextView::moveWordLeftAndModifySelection },
        { "moveWordRightAndModifySelection:", &TextView::moveWordRightAndModifySelection },
        { "moveToBeginningOfLineAndModifySelection:", &TextView::moveToBeginningOfLineAndModifySelection },
        { "moveToEndOfLineAndModifySelection:", &TextView::moveToEndOfLineAndModifySelection },
        { "moveToBeginningOfParagraphAndModifySelection:", &TextView::moveToBeginningOfParagraphAndModifySelection },
        { "moveToEndOfParagraphAndModifySelection:", &TextView::moveToEndOfParagraphAndModifySelection },
        { "moveToBeginningOfDocumentAndModifySelection:", &TextView::moveToBeginningOfDocumentAndModifySelection },
        { "moveToEndOfDocumentAndModifySelection:", &TextView::moveToEndOfDocumentAndModifySelection },
        { "pageUp:", &TextView::pageUp },
        { "pageDown:", &TextView::pageDown },
        { "pageUpAndModifySelection:", &TextView::pageUpAndModifySelection },
        { "pageDownAndModifySelection:", &TextView::pageDownAndModifySelection },
        { "selectAll:", &TextView::selectAll },
        { "copy:", &TextView::copy },
        { "cut:", &TextView::cut },
        { "paste:", &TextView::paste },
        { "delete:", &TextView::deleteSelection },
        { "undo:", &TextView::undo },
        { "redo:", &TextView::redo },
    };
    // The method pointer is copied into the closure, because the table is gone when this function
    // returns. The sender is ignored.
    for (const auto& [name, method] : commands)
        addAction(name, [this, method = method](Responder*) { (this->*method)(); });
}

// MARK: Text and attributes

void TextView::setString(foundation::UStringView text)
{
    // Not announced as a user change: the storage observer drops the undo steps.
    m_storage->replaceCharacters(Range { Utf16Offset(0), m_storage->length() }, text, m_typingAttributes);
    // Cleared here directly as well, so no step that refers to the old text outlives the call.
    m_undoManager.removeAllActions();
    breakTypingCoalescing();
    setSelectedRange(Range { m_storage->length(), Utf16Offset(0) });
}

graphics::Font TextView::font() const { return m_typingAttributes.font.value_or(graphics::Font::systemFont(12)); }

void TextView::setFont(const graphics::Font& font)
{
    // Changing the font restyles the existing text too, as the colour and paragraph style setters
    // do; setTypingAttributes affects just what is typed later.
    m_typingAttributes.font = font;
    changeAttributesOfWholeText();
}

void TextView::setTextColor(const graphics::Color& color)
{
    m_typingAttributes.foregroundColor = color;
    changeAttributesOfWholeText();
}

void TextView::setDefaultParagraphStyle(const graphics::ParagraphStyle& style)
{
    m_typingAttributes.paragraphStyle = style;
    changeAttributesOfWholeText();
}

void TextView::setTypingAttributes(const StorageAttributes& attributes)
{
    // The layout manager holds typing attributes of its own, so both must be set together.
    m_typingAttributes = attributes;
    m_layoutManager->setTypingAttributes(attributes);
}

void TextView::changeAttributesOfWholeText()
{
    m_layoutManager->setTypingAttributes(m_typingAttributes);
    // Copies just the three attributes the setters manage, so links, cursors, underlines and
    // background colours in the text survive. They are merged in, so a paragraph style that was
    // never set leaves the text's styles alone. The edit changes no characters, and the undo steps
    // stay.
    StorageAttributes look;
    look.font = m_typingAttributes.font;
    look.foregroundColor = m_typingAttributes.foregroundColor;
    look.paragraphStyle = m_typingAttributes.paragraphStyle;
    m_storage->addAttributes(look, Range { Utf16Offset(0), m_storage->length() });
}

void TextView::setTextContainerInset(graphics::Size inset)
{
    m_inset = inset;
    // Setting the unchanged frame size is what derives the container's width again from the new
    // inset; the height follows in sizeToFitText.
    setFrameSize(frame().size);
    sizeToFitText();
    setNeedsDisplay(true);
}

// MARK: Selection

void TextView::setSelectedRanges(std::vector<Range> ranges)
{
    // Any selection change made through here ends the current typing step, so typing after the
    // caret has been moved starts a new one.
    breakTypingCoalescing();
    setSelectedRangesKeepingTyping(std::move(ranges));
}

void TextView::setSelectedRangesKeepingTyping(std::vector<Range> ranges)
{
    // The path for edits that place their own caret: it leaves typing coalescing alone, otherwise
    // each typed character would become an undo step of its own.
    std::vector<Range> normalized = normalizedRanges(std::move(ranges), m_storage->length());
    // The anchor falls back to the start of the first range, even when the selection turns out to
    // be unchanged. moveSelections and the mouse methods set theirs after this call.
    m_anchor = normalized.front().location;
    if (!m_keepsGoalX)
        m_goalX.reset();
    // An equal selection is not announced, and the caret's blinking is not restarted.
    if (normalized == m_selectedRanges)
        return;
    // The new selection is stored before anyone is told, so observers and the delegate read the
    // new one from the view and get the old one as data.
    std::vector<Range> old = std::exchange(m_selectedRanges, std::move(normalized));
    restartInsertionPointBlink();
    setNeedsDisplay(true);
    foundation::Json oldRange = foundation::Json::array({ old.front().location.value, old.front().length.value });
    foundation::NotificationCenter::defaultCenter().post(DidChangeSelectionNotification, this, foundation::Json { { "NSOldSelectedCharacterRange", oldRange } });
    if (std::shared_ptr<TextViewDelegate> delegate = m_delegate.lock())
        delegate->textViewDidChangeSelection(*this, old);
}

Range TextView::selectionRangeForProposedRange(Range proposed, SelectionGranularity granularity)
{
    // Widens a proposed range to whole units. For words and paragraphs it takes the unit at the
    // first character and the unit at the last one and joins them.
    const UString& text = string();
    switch (granularity) {
    case SelectionGranularity::Character:
        return characterAlignedRange(text, proposed);
    case SelectionGranularity::Word: {
        Range first = wordRangeAt(text, proposed.location);
        if (proposed.length.value == 0)
            return first;
        // The end is exclusive, so the last character is at end - 1; asking at the end itself
        // could take in the following word.
        Range last = wordRangeAt(text, proposed.end() - Utf16Offset(1));
        return Range::fromBounds(std::min(first.location, last.location), std::max(first.end(), last.end()));
    }
    case SelectionGranularity::Paragraph: {
        Range first = paragraphRangeAt(text, proposed.location);
        // For an empty range end - 1 lies before the start, so the start is used instead.
        Range last = paragraphRangeAt(text, std::max(proposed.location, proposed.end() - Utf16Offset(1)));
        return Range::fromBounds(first.location, std::max(first.end(), last.end()));
    }
    }
    return proposed;
}

// MARK: The edit path

bool TextView::shouldChangeTextInRanges(const std::vector<Range>& ranges, const std::vector<UString>* replacements)
{
    // The gate before a user change. A true answer must be followed by the edit and then
    // didChangeText, because the count raised here is what tells storageDidProcessEditing that the
    // edit was announced. A refusal records no undo step and leaves the count alone.
    if (!m_editable)
        return false;
    if (std::shared_ptr<TextViewDelegate> delegate = m_delegate.lock())
        if (!delegate->textViewShouldChangeTextInRanges(*this, ranges, replacements))
            return false;
    // Must run before the storage changes, since registerUndo reads the text about to be replaced.
    // Without replacements, as in an attribute change, there is nothing to record.
    if (replacements && m_allowsUndo && replacements->size() == ranges.size())
        registerUndo(ranges, *replacements);
    ++m_announcedChanges;
    return true;
}

bool TextView::shouldChangeTextInRange(Range range, const UString* replacement)
{
    // A null replacement stays null on the way to the general question, which keeps it apart from
    // a replacement with empty text.
    if (!replacement)
        return shouldChangeTextInRanges({ range }, nullptr);
    std::vector<UString> replacements { *replacement };
    return shouldChangeTextInRanges({ range }, &replacements);
}

void TextView::didChangeText()
{
    // Closes what shouldChangeTextInRanges opened. The test keeps the count from going below 0
    // when a caller announces a change it did not ask for.
    if (m_announcedChanges > 0)
        --m_announcedChanges;
    foundation::NotificationCenter::defaultCenter().post(TextDidChangeNotification, this);
    if (std::shared_ptr<TextViewDelegate> delegate = m_delegate.lock())
        delegate->textDidChange(*this);
}

void TextView::replaceCharactersInRange(Range range, foundation::UStringView text)
{
    // Asks and announces nothing. Called outside a pair of shouldChangeTextInRange and
    // didChangeText, it makes the storage observer drop the undo steps.
    m_storage->replaceCharacters(range, text, m_typingAttributes);
}

bool TextView::replaceRangesAsUserChange(const std::vector<Range>& requested, foundation::UStringView text, const std::string& actionName)
{
    // Works on a copy: callers pass m_selectedRanges itself, which the storage observer rewrites
    // while the edit is being processed.
    std::vector<Range> ranges = normalizedRanges(requested, m_storage->length());
    std::vector<UString> replacements(ranges.size(), UString(text));
    // A change of one range is asked through the one-range question (which asks the general one),
    // so that a subclass may handle single edits there.
    const bool allowed = ranges.size() == 1 ? shouldChangeTextInRange(ranges.front(), &replacements.front())
                                            : shouldChangeTextInRanges(ranges, &replacements);
    if (!allowed)
        return false;
    // Set after permission was given, because the undo step it names is registered during the
    // question.
    if (!actionName.empty())
        m_undoManager.setActionName(actionName);
    // Grouped, so several replacements are processed as one edit. They run from the last range to
    // the first, so a replacement does not move the ranges still to come.
    m_storage->beginEditing();
    for (size_t i = ranges.size(); i-- > 0;)
        m_storage->replaceCharacters(ranges[i], text, m_typingAttributes);
    m_storage->endEditing();
    didChangeText();
    // Puts a caret behind each inserted text. `shift` is how far earlier replacements moved the
    // text: replacing 2 characters at 1 and none at 5 with "x" gives carets at 1 + 1 = 2 and, with
    // the shift at -1 + 1 = 0, at 5.
    std::vector<Range> carets;
    Utf16Offset shift { 0 };
    for (const Range& range : ranges) {
        shift += foundation::length(text);
        carets.push_back(Range { range.location + shift, Utf16Offset(0) });
        shift -= range.length;
    }
    setSelectedRangesKeepingTyping(std::move(carets));
    return true;
}

void TextView::registerUndo(const std::vector<Range>& ranges, const std::vector<UString>& replacements)
{
    // Records how to take back a change that has not happened yet, so `text` is still the old text
    // and `after` has to be computed. Replacing 2 characters at 1 and none at 5 with "x" gives
    // `after` ranges at 1 and, shifted by 1 - 2 = -1, at 4, each of length 1.
    const UString& text = string();
    std::vector<Range> after;
    std::vector<UString> before;
    Utf16Offset shift { 0 };
    for (size_t i = 0; i < ranges.size(); ++i) {
        Range range = ranges[i].intersection(Range { Utf16Offset(0), m_storage->length() });
        before.push_back(foundation::substring(text, range));
        after.push_back(Range { range.location + shift, foundation::length(replacements[i]) });
        shift += foundation::length(replacements[i]) - range.length;
    }

    // Typing that continues the latest step extends it instead of adding one.
    if (m_typingKind != TypingKind::None && m_coalescing && m_coalescing->kind == m_typingKind && after.size() == 1
        && m_coalescing->after.size() == 1 && m_coalescingGroup == m_undoManager.latestUndoGroupIdentifier() && !m_undoManager.isUndoing()
        && !m_undoManager.isRedoing()) {
        // The references reach into the change that the registered undo closure shares, so
        // altering them here alters what that step will do.
        Range& step = m_coalescing->after.front();
        UString& stepBefore = m_coalescing->before.front();
        const Range range = ranges.front();
        // Typing on at the step's end: a step at 3 of length 1 meets an insertion at 4 and grows
        // to length 2. Nothing joins `before`, because a caret replaces no text.
        if (m_typingKind == TypingKind::Insert && range.length.value == 0 && range.location == step.end()) {
            step.length += after.front().length;
            return;
        }
        if (m_typingKind == TypingKind::Delete && replacements.front().empty()) {
            if (range.end() == step.end() && range.location >= step.location) {
                step.length -= range.length;
                return;
            }
            // Repeated Backspace: after "c" at 2 was deleted the step is a caret at 2 with "c" to
            // restore. Deleting "b", the range from 1 to 2, puts it in front and moves the step to
            // 1 with "bc".
            if (range.end() == step.end() && range.location < step.location) {
                stepBefore = foundation::substring(text, Range::fromBounds(range.location, step.location)) + stepBefore;
                step = Range { range.location, Utf16Offset(0) };
                return;
            }
            // Repeated forward deletion: the caret stays where it is and each deleted character
            // goes behind those recorded before it.
            if (range.location == step.end()) {
                stepBefore += before.front();
                return;
            }
        }
    }

    auto change = std::make_shared<TextChange>(TextChange { std::move(after), std::move(before), m_typingKind });
    // The closure shares `change` with m_coalescing instead of copying it, which is what lets
    // later typing extend a step already registered.
    m_undoManager.registerUndo([this, change] { applyChange(change); });
    if (m_typingKind != TypingKind::None && !m_undoManager.isUndoing() && !m_undoManager.isRedoing()) {
        m_undoManager.setActionName("Typing");
        m_coalescing = change;
        // The stored identifier ties the step to its undo group: once another group is the latest,
        // the comparison above fails and typing starts a new step. While a group is still open, 0
        // is stored in place of an identifier.
        m_coalescingGroup = m_undoManager.groupingLevel() > 0 ? 0 : m_undoManager.latestUndoGroupIdentifier();
    } else {
        breakTypingCoalescing();
    }
}

void TextView::applyChange(const std::shared_ptr<TextChange>& change)
{
    // Undo and redo take the ordinary path, so the inverse is registered (on the other stack)
    // and the change is announced like any other.
    breakTypingCoalescing();
    // With the kind at None the inverse is recorded as a plain step and cannot be merged with
    // typing. The former kind is put back at the end, also when the change was refused.
    const TypingKind kind = std::exchange(m_typingKind, TypingKind::None);
    if (shouldChangeTextInRanges(change->after, &change->before)) {
        // Back to front, as in replaceRangesAsUserChange, since the `after` ranges are ascending
        // and all refer to the text before this edit.
        m_storage->beginEditing();
        for (size_t i = change->after.size(); i-- > 0;)
            m_storage->replaceCharacters(change->after[i], change->before[i], m_typingAttributes);
        m_storage->endEditing();
        didChangeText();
        // Selects the text that was put back. Removing 3 characters at 2 and restoring "xy" at 10
        // gives a caret at 2 and, with a shift of -3, a range at 7 of length 2.
        std::vector<Range> restored;
        Utf16Offset shift { 0 };
        for (size_t i = 0; i < change->after.size(); ++i) {
            restored.push_back(Range { change->after[i].location + shift, foundation::length(change->before[i]) });
            shift += foundation::length(change->before[i]) - change->after[i].length;
        }
        setSelectedRanges(std::move(restored));
    }
    m_typingKind = kind;
}

void TextView::storageDidProcessEditing()
{
    // Attribute changes move no text, so neither the undo ranges nor the selection can be out of
    // place.
    if (!(m_storage->editedMask() & TextStorage::EditedCharacters))
        return;
    // A change that was not announced leaves the recorded ranges meaningless.
    if (m_announcedChanges == 0) {
        // The undo steps hold positions in the text; replaying them over an edit they know nothing
        // of would replace the wrong characters.
        m_undoManager.removeAllActions();
        breakTypingCoalescing();
    }
    // The selection stays inside the text (quietly: the change's own selection comes after it).
    m_selectedRanges = normalizedRanges(m_selectedRanges, m_storage->length());
}

void TextView::layoutDidChange()
{
    sizeToFitText();
    setNeedsDisplay(true);
}

void TextView::sizeToFitText()
{
    // The height follows the laid out text plus the inset above and below: text of 90 with an
    // inset of 5 needs 100. Setting it goes to View's method, past the override below, because a
    // change of height need not lay the text out again.
    double height = std::max(m_minimumHeight, m_layoutManager->usedRectForTextContainer().height() + 2 * m_inset.height);
    if (height != frame().height())
        View::setFrameSize({ frame().width(), height });
}

void TextView::setFrameSize(graphics::Size size)
{
    View::setFrameSize(size);
    if (!textContainer().widthTracksTextView())
        return;
    // The container is as wide as the view less the inset on both sides, 190 for a view of 200 and
    // an inset of 5, and never negative. The comparison spares a new layout when just the height
    // changed.
    double width = std::max(0.0, size.width - 2 * m_inset.width);
    if (width != textContainer().containerSize().width) {
        textContainer().setContainerSize({ width, TextContainer::kUnbounded });
        m_layoutManager->textContainerChangedGeometry();
    }
}

// MARK: Commands

void TextView::insertCompletion(const UString& word, Range charRange, int64_t, bool)
{
    // Clamped into the text; a missing or negative range becomes a caret at the nearer end.
    const Utf16Offset length = m_storage->length();
    // The end is compared by subtraction to avoid overflow: for a text of 10 and a range at 7 of
    // length 9, 7 is greater than 10 - 9, so the end becomes 10.
    Utf16Offset start = std::clamp(charRange.location, Utf16Offset(0), length);
    Utf16Offset stop = charRange.length.value <= 0 || charRange.location.value > length.value - charRange.length.value
        ? (charRange.length.value <= 0 ? start : length)
        : charRange.end();
    Range range = Range::fromBounds(start, std::clamp(stop, start, length));
    // Choosing the word that already stands there changes nothing, so it asks nobody and leaves no
    // undo step.
    if (foundation::substring(string(), range) == word)
        return;
    m_typingKind = TypingKind::None; // a step of its own, never merged into the typing around it
    replaceRangesAsUserChange({ range }, word);
}

void TextView::insertText(const UString& text)
{
    // m_typingKind is set just around the edit. registerUndo reads it during the call to decide
    // whether this keystroke may join the step before it.
    m_typingKind = TypingKind::Insert;
    replaceRangesAsUserChange(m_selectedRanges, text);
    m_typingKind = TypingKind::None;
    // Typed text (the input method's too, which comes here without a key event) stays in sight.
    scrollRangeToVisible(selectedRange());
}

void TextView::insertNewline()
{
    m_typingKind = TypingKind::Insert;
    replaceRangesAsUserChange(m_selectedRanges, u"\n");
    m_typingKind = TypingKind::None;
}

// Names the class explicitly so that this command inserts a line break even where a subclass gives
// insertNewline another meaning.
void TextView::insertNewlineIgnoringFieldEditor() { TextView::insertNewline(); }

void TextView::insertTab()
{
    m_typingKind = TypingKind::Insert;
    replaceRangesAsUserChange(m_selectedRanges, u"\t");
    m_typingKind = TypingKind::None;
}

void TextView::deleteRanges(std::vector<Range> ranges, TypingKind kind)
{
    // A caret with nothing to delete on its side gives an empty range. When those were all there
    // is, the command must stop here, because normalizedRanges would turn an empty list into a
    // caret at 0 and an edit would still be announced.
    std::erase_if(ranges, [](const Range& range) { return range.length.value == 0; });
    if (ranges.empty())
        return;
    m_typingKind = kind;
    replaceRangesAsUserChange(ranges, u"");
    m_typingKind = TypingKind::None;
}

void TextView::deleteBackward()
{
    // Selected text is deleted as it stands; a caret first grows to the boundary before it, so a
    // character made of several UTF-16 units goes as a whole.
    std::vector<Range> ranges;
    for (const Range& range : m_selectedRanges)
        ranges.push_back(range.length.value > 0 ? range : Range::fromBounds(previousCharacterBoundary(string(), range.location), range.location));
    deleteRanges(std::move(ranges), TypingKind::Delete);
}

void TextView::deleteForward()
{
    std::vector<Range> ranges;
    for (const Range& range : m_selectedRanges)
        ranges.push_back(range.length.value > 0 ? range : Range::fromBounds(range.location, nextCharacterBoundary(string(), range.location)));
    deleteRanges(std::move(ranges), TypingKind::Delete);
}

void TextView::deleteWordBackward()
{
    std::vector<Range> ranges;
    for (const Range& range : m_selectedRanges)
        ranges.push_back(range.length.value > 0 ? range : Range::fromBounds(previousWordStart(string(), range.location), range.location));
    // Deleting by word passes None, so each press is an undo step of its own, unlike deletion by
    // character, which coalesces.
    deleteRanges(std::move(ranges), TypingKind::None);
}

void TextView::deleteWordForward()
{
    std::vector<Range> ranges;
    for (const Range& range : m_selectedRanges)
        ranges.push_back(range.length.value > 0 ? range : Range::fromBounds(range.location, nextWordEnd(string(), range.location)));
    deleteRanges(std::move(ranges), TypingKind::None);
}

void TextView::moveSelections(bool extend, const std::function<Utf16Offset(Range, bool)>& target, bool towardEnd)
{
    // The common path of the movement commands. `target` maps a range to the offset to go to.
    // Without `extend` it gets the whole selected range and each range collapses to a caret; with
    // `extend` it gets an empty range at the end that moves, which is why those commands read
    // r.location in both directions.
    std::vector<Range> moved;
    if (extend && m_selectedRanges.size() == 1) {
        // The end away from the anchor moves; the anchor stays.
        const Range range = m_selectedRanges.front();
        // m_anchor tells which end is fixed. For a selection from 3 to 7 with the anchor at 7, the
        // end at 3 moves; with any other anchor, the end at 7 does.
        const Utf16Offset anchor = m_anchor == range.end() && range.length.value > 0 ? range.end() : range.location;
        const Utf16Offset active = anchor == range.location ? range.end() : range.location;
        const Utf16Offset to = target(Range { active, Utf16Offset(0) }, towardEnd);
        // The moving end may cross the anchor: from 5 to 8 with the anchor at 5, a target of 4
        // selects 4 to 5. The anchor is now the end of the range, so it must be stored again after
        // setSelectedRanges has put it at the start.
        setSelectedRanges({ Range::fromBounds(std::min(anchor, to), std::max(anchor, to)) });
        m_anchor = anchor;
        return;
    }
    for (const Range& range : m_selectedRanges) {
        if (extend) {
            // With several ranges there is no anchor for each one, so the end in the direction of
            // movement moves and the other stays. The bounds keep a range from turning inside out;
            // ranges that come to overlap are joined later.
            Utf16Offset to = target(Range { towardEnd ? range.end() : range.location, Utf16Offset(0) }, towardEnd);
            moved.push_back(towardEnd ? Range::fromBounds(range.location, std::max(range.location, to))
                                      : Range::fromBounds(std::min(to, range.end()), range.end()));
        } else {
            moved.push_back(Range { target(range, towardEnd), Utf16Offset(0) });
        }
    }
    setSelectedRanges(std::move(moved));
}

Utf16Offset TextView::lineBoundary(Utf16Offset index, bool end)
{
    // Works on lines as laid out, so a wrapped paragraph has several.
    Range line;
    m_layoutManager->lineFragmentRectForGlyphAtIndex(index, &line);
    if (!end)
        return line.location;
    // The fragment's range includes the line break, and a caret behind that would stand on the
    // next line. For "ab" and a line break starting at 0, the end goes back from 3 to 2. An empty
    // line stops at its own start.
    int64_t stop = line.end().value;
    const UString& text = string();
    while (stop > line.location.value && foundation::isLineTerminator(text[size_t(stop - 1)]))
        --stop;
    return Utf16Offset(stop);
}

Utf16Offset TextView::verticalTarget(Utf16Offset index, bool down)
{
    Rect caret = m_layoutManager->insertionPointRectForCharacterIndex(index);
    Rect fragment = m_layoutManager->lineFragmentRectForGlyphAtIndex(index);
    // Taken from the caret when a series of vertical moves begins, then kept. A caret at x 80 that
    // passes a short line ending at 30 returns to 80 on the next long line.
    if (!m_goalX)
        m_goalX = caret.minX();
    // Aims half a unit beyond the line's edge, which lies in the neighbouring line. Up from a
    // first line at 0 gives -0.5 and so the start of the text; down from the last line gives the
    // end of the text.
    double y = down ? fragment.maxY() + 0.5 : fragment.minY() - 0.5;
    if (y < 0)
        return Utf16Offset(0);
    if (y >= m_layoutManager->usedRectForTextContainer().height())
        return m_storage->length();
    return m_layoutManager->characterIndexForInsertionAtPoint({ *m_goalX, y });
}

void TextView::moveLeft()
{
    // A selection collapses to its near end without moving further; just a caret steps over a
    // character. moveRight does the same at the other end.
    moveSelections(false, [this](Range r, bool) { return r.length.value > 0 ? r.location : previousCharacterBoundary(string(), r.location); }, false);
    m_goalX.reset();
}
void TextView::moveRight()
{
    moveSelections(false, [this](Range r, bool) { return r.length.value > 0 ? r.end() : nextCharacterBoundary(string(), r.end()); }, true);
    m_goalX.reset();
}
void TextView::moveLeftAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return previousCharacterBoundary(string(), r.location); }, false);
    m_goalX.reset();
}
void TextView::moveRightAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return nextCharacterBoundary(string(), r.location); }, true);
    m_goalX.reset();
}
// Vertical moves keep the column they started from (the goal x) until the selection changes
// some other way.
void TextView::moveUp()
{
    // The flag covers the selection change inside moveSelections, which would otherwise clear the
    // goal x. It is taken back at once, so that the next change of another sort does clear it.
    m_keepsGoalX = true;
    moveSelections(false, [this](Range r, bool) { return verticalTarget(r.location, false); }, false);
    m_keepsGoalX = false;
}
void TextView::moveDown()
{
    m_keepsGoalX = true;
    // Starts from the selection's end, where moveUp starts from its beginning, so the caret leaves
    // the selection on the side it moves toward.
    moveSelections(false, [this](Range r, bool) { return verticalTarget(r.end(), true); }, true);
    m_keepsGoalX = false;
}
void TextView::moveUpAndModifySelection()
{
    m_keepsGoalX = true;
    moveSelections(true, [this](Range r, bool) { return verticalTarget(r.location, false); }, false);
    m_keepsGoalX = false;
}
void TextView::moveDownAndModifySelection()
{
    m_keepsGoalX = true;
    moveSelections(true, [this](Range r, bool) { return verticalTarget(r.location, true); }, true);
    m_keepsGoalX = false;
}
void TextView::moveWordLeft()
{
    // Unlike moveLeft, this does not stop at the edge of a selection: it looks for the word start
    // from there.
    moveSelections(false, [this](Range r, bool) { return previousWordStart(string(), r.location); }, false);
    m_goalX.reset();
}
void TextView::moveWordRight()
{
    moveSelections(false, [this](Range r, bool) { return nextWordEnd(string(), r.end()); }, true);
    m_goalX.reset();
}
void TextView::moveWordLeftAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return previousWordStart(string(), r.location); }, false);
    m_goalX.reset();
}
void TextView::moveWordRightAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return nextWordEnd(string(), r.location); }, true);
    m_goalX.reset();
}
void TextView::moveToBeginningOfLine()
{
    moveSelections(false, [this](Range r, bool) { return lineBoundary(r.location, false); }, false);
    m_goalX.reset();
}
void TextView::moveToEndOfLine()
{
    moveSelections(false, [this](Range r, bool) { return lineBoundary(r.end(), true); }, true);
    m_goalX.reset();
}
void TextView::moveToBeginningOfLineAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return lineBoundary(r.location, false); }, false);
    m_goalX.reset();
}
void TextView::moveToEndOfLineAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return lineBoundary(r.location, true); }, true);
    m_goalX.reset();
}
void TextView::moveToBeginningOfParagraph()
{
    moveSelections(false, [this](Range r, bool) { return paragraphContentRangeAt(string(), r.location).location; }, false);
    m_goalX.reset();
}
void TextView::moveToEndOfParagraph()
{
    moveSelections(false, [this](Range r, bool) { return paragraphContentRangeAt(string(), r.end()).end(); }, true);
    m_goalX.reset();
}
void TextView::moveToBeginningOfParagraphAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return paragraphContentRangeAt(string(), r.location).location; }, false);
    m_goalX.reset();
}
void TextView::moveToEndOfParagraphAndModifySelection()
{
    moveSelections(true, [this](Range r, bool) { return paragraphContentRangeAt(string(), r.location).end(); }, true);
    m_goalX.reset();
}
void TextView::moveToBeginningOfDocument()
{
    // Replaces all ranges with one caret, so it does not need moveSelections, which would make one
    // for each range.
    setSelectedRange(Range {});
    m_goalX.reset();
}
void TextView::moveToEndOfDocument()
{
    setSelectedRange(Range { m_storage->length(), Utf16Offset(0) });
    m_goalX.reset();
}
void TextView::moveToBeginningOfDocumentAndModifySelection()
{
    // Several ranges all stretch to offset 0 here, and those that overlap are then joined by
    // normalizedRanges.
    moveSelections(true, [](Range, bool) { return Utf16Offset(0); }, false);
    m_goalX.reset();
}
void TextView::moveToEndOfDocumentAndModifySelection()
{
    moveSelections(true, [this](Range, bool) { return m_storage->length(); }, true);
    m_goalX.reset();
}

void TextView::pageMove(bool down, bool extend)
{
    // A page is the height of the clip view's visible part, or of this view's own visible part
    // when it is in no scroll view. With no height there is no distance to move, and the command
    // does nothing.
    ScrollView* scrollView = enclosingScrollView(*this);
    ClipView* clip = scrollView ? scrollView->contentView() : nullptr;
    const double page = clip ? clip->bounds().height() : visibleRect().height();
    if (page <= 0)
        return;
    auto target = [this, page, down](Range r, bool) {
        // Measured from the middle of the caret's line, so the point falls inside a line and not
        // on an edge. With a page of 300, a caret at 120 aims at 420; if the text is just 400
        // high, the end of the text is taken.
        const Utf16Offset index = down ? r.end() : r.location;
        const Rect caret = m_layoutManager->insertionPointRectForCharacterIndex(index);
        if (!m_goalX)
            m_goalX = caret.minX();
        const double y = caret.midY() + (down ? page : -page);
        if (y < 0)
            return Utf16Offset(0);
        if (y >= m_layoutManager->usedRectForTextContainer().height())
            return m_storage->length();
        return m_layoutManager->characterIndexForInsertionAtPoint({ *m_goalX, y });
    };
    m_keepsGoalX = true;
    moveSelections(extend, target, down);
    m_keepsGoalX = false;
    // Scrolls by the same distance as the caret, so the caret keeps its place on the screen where
    // there is room to scroll.
    if (clip) {
        Point origin = clip->bounds().origin;
        origin.y += down ? page : -page;
        clip->scrollToPoint(origin);
    }
}

void TextView::pageUp() { pageMove(false, false); }
void TextView::pageDown() { pageMove(true, false); }
void TextView::pageUpAndModifySelection() { pageMove(false, true); }
void TextView::pageDownAndModifySelection() { pageMove(true, true); }

void TextView::selectAll() { setSelectedRange(Range { Utf16Offset(0), m_storage->length() }); }

void TextView::copy()
{
    // Joins the non-empty ranges with line breaks: "ab" and "cd" become "ab", a break and "cd".
    // Carets add nothing, not even a break.
    std::string text;
    bool first = true;
    for (const Range& range : m_selectedRanges) {
        if (range.length.value == 0)
            continue;
        if (!first)
            text += "\n";
        text += foundation::toUtf8(foundation::substring(string(), range));
        first = false;
    }
    // `first` is still true when no text was selected; the pasteboard then keeps what it had.
    if (first)
        return;
    PasteboardContents contents;
    contents.string = text;
    // Formatted text is added for one range alone. Several ranges travel as plain text, joined as
    // above.
    if (m_richText && m_selectedRanges.size() == 1) {
        graphics::AttributedString attributed = m_storage->attributedSubstring(m_selectedRanges.front());
        contents.rtf = graphics::RTFFromRange(attributed);
    }
    Pasteboard::general().setContents(std::move(contents));
}

void TextView::cut()
{
    // In a view that cannot be edited the text is still copied; the removal is then refused by
    // shouldChangeTextInRanges.
    copy();
    removeSelectedText("Cut");
}

void TextView::paste()
{
    std::optional<std::string> text = Pasteboard::general().string();
    if (!text) {
        beep();
        return;
    }
    // The same text goes over each selected range. Breaking the coalescing before and after makes
    // the paste a step of its own, which neighbouring typing does not join.
    breakTypingCoalescing();
    replaceRangesAsUserChange(m_selectedRanges, foundation::fromUtf8(*text), "Paste");
    breakTypingCoalescing();
}

void TextView::deleteSelection() { removeSelectedText("Delete"); }

// Removes the text of every non-empty selected range as one undoable change named `actionName`.
void TextView::removeSelectedText(const char* actionName)
{
    // Unlike the delete keys, this leaves carets alone: nothing next to them is removed, and with
    // carets alone nothing happens.
    std::vector<Range> ranges;
    for (const Range& range : m_selectedRanges)
        if (range.length.value > 0)
            ranges.push_back(range);
    if (ranges.empty())
        return;
    breakTypingCoalescing();
    replaceRangesAsUserChange(ranges, u"", actionName);
}

bool TextView::validateAction(const Selector& action) const
{
    // Tells whether a command makes sense now. Commands without a rule here count as valid, so the
    // command's own method must cope with having nothing to do.
    const bool selection = std::any_of(m_selectedRanges.begin(), m_selectedRanges.end(), [](const Range& r) { return r.length.value > 0; });
    if (action == "undo:")
        return m_editable && m_allowsUndo && m_undoManager.canUndo();
    if (action == "redo:")
        return m_editable && m_allowsUndo && m_undoManager.canRedo();
    if (action == "cut:" || action == "delete:")
        return m_editable && selection;
    if (action == "copy:")
        return selection;
    if (action == "paste:")
        return m_editable;
    if (action == "selectAll:")
        return m_storage->length().value > 0;
    return true;
}

void TextView::undo()
{
    // Done before the undo, so that what is typed afterwards starts a step of its own and does not
    // extend one that was just taken back.
    breakTypingCoalescing();
    if (!m_undoManager.canUndo()) {
        beep();
        return;
    }
    m_undoManager.undo();
}

void TextView::redo()
{
    breakTypingCoalescing();
    if (!m_undoManager.canRedo()) {
        beep();
        return;
    }
    m_undoManager.redo();
}

Range TextView::rangeForUserCompletion()
{
    // Selected text is taken as the partial word as it stands; otherwise the word in front of the
    // caret is used.
    const Range selection = selectedRange();
    if (selection.length.value > 0)
        return selection;
    const Utf16Offset start = previousWordStart(string(), selection.location);
    // Only a word that ends at the caret is a partial word.
    if (start < selection.location && nextWordEnd(string(), start) == selection.location)
        return Range::fromBounds(start, selection.location);
    // With "foo " and the caret at 4, the word starts at 0 but ends at 3, not at the caret, so
    // there is nothing to complete and the empty range stays at the caret.
    return Range { selection.location, Utf16Offset(0) };
}

std::vector<UString> TextView::completionsForPartialWordRange(Range range, long* indexOfSelectedItem)
{
    if (indexOfSelectedItem)
        *indexOfSelectedItem = 0;
    const UString& text = string();
    // Clipped before the substring is taken, so a range that reaches past the text is cut back to
    // it.
    range = range.intersection(Range { Utf16Offset(0), m_storage->length() });
    const UString partial = foundation::substring(text, range);
    std::vector<UString> words;
    if (partial.empty())
        return words;
    // Every word of the text but the one being completed.
    Utf16Offset at(0);
    while (at < m_storage->length()) {
        // Finds a word by its end and then looks back for its start. When the end does not advance
        // no word is left, and the loop must stop or it would run forever.
        const Utf16Offset end = nextWordEnd(text, at);
        const Utf16Offset start = previousWordStart(text, end);
        if (end <= at)
            break;
        // A match must be longer than the partial word and begin with exactly the same UTF-16
        // units, so case counts. For "ba", "bar" is offered, but another "ba" is not.
        if (start != range.location && end - start > range.length && text.compare(size_t(start.value), partial.size(), partial) == 0)
            words.push_back(foundation::substring(text, Range::fromBounds(start, end)));
        at = end;
    }
    // Sorting brings equal words together, which std::unique needs in order to remove the repeats.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// MARK: Input methods

void TextView::insertText(const std::string& utf8)
{
    // Takes committed text from an input method. Without a composition it is ordinary typing and
    // may join the step before it.
    if (m_markedText.empty()) {
        insertText(foundation::fromUtf8(utf8));
        return;
    }
    // A composition's commit: one step of its own.
    m_markedText.clear();
    breakTypingCoalescing();
    insertText(foundation::fromUtf8(utf8));
    breakTypingCoalescing();
    setNeedsDisplay(true);
}

void TextView::setMarkedText(const std::string& utf8, Range selected)
{
    if (!m_editable)
        return;
    // What a composition commits never joins the typing before it.
    breakTypingCoalescing();
    // The composition is kept beside the storage, not in it, so it needs no permission, leaves no
    // undo step and changes no offsets. It enters the text when insertText commits it. The caret
    // is an offset within the composition, clamped to it.
    m_markedText = foundation::fromUtf8(utf8);
    m_markedCaret = std::clamp(selected.location, Utf16Offset(0), foundation::length(m_markedText));
    if (!m_markedText.empty())
        scrollRangeToVisible(Range { selectedRange().location, Utf16Offset(0) });
    setNeedsDisplay(true);
}

void TextView::unmarkText()
{
    if (m_markedText.empty())
        return;
    m_markedText.clear();
    // Input methods may end a composition before they commit it: the commit still starts a step.
    breakTypingCoalescing();
    setNeedsDisplay(true);
}

Range TextView::markedRange() const
{
    if (m_markedText.empty())
        return Range::notFound();
    // Gives the place the composition would take in the text. The storage does not contain these
    // characters, so the range may reach past its end.
    return Range { selectedRange().location, foundation::length(m_markedText) };
}

std::optional<Rect> TextView::firstRectForCharacterRange(Range range) const
{
    // The insertion point method is not const, hence the cast in this const query. The result is
    // converted with a null view, which stands for the window here as it does for event locations.
    auto* self = const_cast<TextView*>(this);
    const Utf16Offset at = std::clamp(range.location, Utf16Offset(0), m_storage->length());
    Rect caret = self->insertionPointRectForCharacterIndex(at);
    // Within a composition the rectangle starts at the composition's caret.
    if (!m_markedText.empty() && range.location == selectedRange().location) {
        graphics::TextAttributes attributes;
        attributes.font = font();
        // Laid out separately, since the layout manager knows just the stored text. The distance
        // to the composition's caret is added to the x of the caret in the text.
        graphics::TextLayout layout(graphics::AttributedString(m_markedText, attributes), 0);
        caret.origin.x += layout.xForOffset(m_markedCaret);
    }
    return convertRectToView(caret, nullptr);
}

void TextView::drawMarkedText(graphics::Context& context)
{
    if (m_markedText.empty())
        return;
    graphics::TextAttributes look;
    look.font = font();
    look.foregroundColor = textColor();
    look.underlineStyle = graphics::UnderlineStyle::Single;
    graphics::TextLayout layout(graphics::AttributedString(m_markedText, look), 0);
    const Rect caret = insertionPointRectForCharacterIndex(selectedRange().location);
    const graphics::Size size = layout.size();
    // One unit wider than the text, which leaves room for the caret at the end of the composition.
    const Rect box { caret.minX(), caret.minY(), size.width + 1, std::max(caret.height(), size.height) };
    // The composition covers the text after the caret while it lasts.
    context.fillRect(box, m_drawsBackground ? m_backgroundColor : graphics::Color::white());
    // Text lower than the line is centred in it: a line of 16 and a text of 12 leave 2 above.
    // Higher text starts at the top of the line.
    layout.drawInRect(context, Rect { box.minX(), caret.minY() + std::max(0.0, (caret.height() - size.height) / 2), size.width + 1, size.height });
    if (drawsInsertionPoint())
        drawInsertionPointInRect(Rect { box.minX() + layout.xForOffset(m_markedCaret), caret.minY(), 1, caret.height() }, m_insertionPointColor, true);
}

void TextView::clickedOnLink(const TextLink& link, Utf16Offset characterIndex)
{
    // The delegate is held weakly; locking it keeps it alive for the length of the call, and
    // without one the click has no effect.
    if (std::shared_ptr<TextViewDelegate> delegate = m_delegate.lock())
        delegate->textViewClickedOnLink(*this, link, characterIndex);
}

// MARK: Geometry

Utf16Offset TextView::characterIndexForInsertionAtPoint(Point point)
{
    // The layout manager counts from the container's corner, so the inset is taken off points
    // going in and added to the rectangles that come out in the methods below.
    return m_layoutManager->characterIndexForInsertionAtPoint({ point.x - m_inset.width, point.y - m_inset.height });
}

Rect TextView::boundingRectForCharacterRange(Range range)
{
    return m_layoutManager->boundingRectForGlyphRange(range).offsetBy(m_inset.width, m_inset.height);
}

Rect TextView::insertionPointRectForCharacterIndex(Utf16Offset index)
{
    Rect caret = m_layoutManager->insertionPointRectForCharacterIndex(index);
    // The caret is drawn 1 wide, whatever width the layout manager reports.
    return Rect { caret.minX() + m_inset.width, caret.minY() + m_inset.height, 1, caret.height() };
}

Rect TextView::visibleRect() const
{
    // Starts from the view's own bounds and cuts them down in this view's coordinates. Without a
    // window just the superviews limit it.
    Rect visible = bounds();
    // Every superview clips its subviews to its bounds; the window clips to its content.
    for (const View* view = superview(); view; view = view->superview())
        visible = visible.intersection(convertRectFromView(view->bounds(), view));
    if (Window* w = window())
        visible = visible.intersection(convertRectFromView(Rect { 0, 0, w->frame().width(), w->frame().height() }, nullptr));
    return visible;
}

void TextView::scrollRangeToVisible(Range range)
{
    ScrollView* scrollView = enclosingScrollView(*this);
    ClipView* clip = scrollView ? scrollView->contentView() : nullptr;
    // An offset equal to the length is allowed: it is the caret at the end of the text.
    if (!clip || range.isNotFound() || range.location.value < 0 || range.location > m_storage->length())
        return;
    // An empty range has no characters to enclose, so the caret's rectangle stands in for it.
    const Rect wanted = range.length.value == 0 ? insertionPointRectForCharacterIndex(range.location) : boundingRectForCharacterRange(range);
    const Rect target = convertRectToView(wanted, clip);
    const Rect visible = clip->bounds();
    // For a visible part from 100 to 300, a target from 310 to 326 moves the origin to 326 - 200 =
    // 126, just far enough to show it. A target already in view leaves the origin as it is, and no
    // scrolling takes place.
    Point origin = visible.origin;
    // On each axis: the start of the range when it is before the visible part or larger than it,
    // else its end at the visible part's end when it is past it.
    if (target.minY() < visible.minY() || target.height() > visible.height())
        origin.y = target.minY();
    else if (target.maxY() > visible.maxY())
        origin.y = target.maxY() - visible.height();
    if (target.minX() < visible.minX() || target.width() > visible.width())
        origin.x = target.minX();
    else if (target.maxX() > visible.maxX())
        origin.x = target.maxX() - visible.width();
    if (origin != visible.origin)
        clip->scrollToPoint(origin);
}

Point TextView::textPointForEvent(const Event& event) const
{
    Point point = convertPointFromView(event.locationInWindow, nullptr);
    return { point.x - m_inset.width, point.y - m_inset.height };
}

// MARK: Events

void TextView::keyDown(const Event& event)
{
    // A command, even an empty one, ends the handling here, so its characters are not typed as
    // text as well.
    std::optional<Selector> command = textCommandForKeyEvent(event);
    if (command) {
        // A command that moved the caret or changed the text brings the caret into sight; one
        // that only scrolls (Page Down) leaves the view where it took it.
        const std::vector<Range> selectionBefore = m_selectedRanges;
        const Utf16Offset lengthBefore = m_storage->length();
        // The command may destroy this view, for instance by closing its window. The weak
        // reference is tested before any member is read again.
        std::weak_ptr<Responder> alive = weakReference();
        if (command->empty() || !performAction(*command, this))
            View::keyDown(event);
        if (!alive.expired() && (m_selectedRanges != selectionBefore || m_storage->length() != lengthBefore))
            scrollRangeToVisible(selectedRange());
        return;
    }
    const std::string& characters = event.characters;
    // Control characters and the delete character are passed on, not inserted. The cast matters
    // where char is signed: the first byte of a non-ASCII character, such as 0xC3, would be
    // negative there and pass for a control character.
    if (characters.empty() || static_cast<unsigned char>(characters[0]) < 0x20 || characters == "\x7f") {
        View::keyDown(event);
        return;
    }
    insertText(foundation::fromUtf8(characters));
}

void TextView::mouseDown(const Event& event)
{
    if (!m_selectable)
        return;
    breakTypingCoalescing();
    m_goalX.reset();
    const Point point = textPointForEvent(event);
    // Two readings of one point: the gap nearest to it, where a caret goes, and the character it
    // falls on. Past the middle of a character the gap is the one behind it, so words, paragraphs
    // and links are looked up by the character instead.
    const Utf16Offset insertion = m_layoutManager->characterIndexForInsertionAtPoint(point);
    const Utf16Offset glyph = m_layoutManager->glyphIndexForPoint(point);
    m_dragGranularity = event.clickCount >= 3 ? SelectionGranularity::Paragraph
                      : event.clickCount == 2 ? SelectionGranularity::Word
                                              : SelectionGranularity::Character;
    Range selection = m_dragGranularity == SelectionGranularity::Character
        ? selectionRangeForProposedRange(Range { insertion, Utf16Offset(0) }, m_dragGranularity)
        : selectionRangeForProposedRange(Range { glyph, Utf16Offset(0) }, m_dragGranularity);
    Utf16Offset anchor = selection.location;
    // A single click with Shift keeps the old anchor and selects from there to the click, on
    // whichever side it falls.
    if ((event.modifierFlags & ShiftKeyMask) && event.clickCount == 1) {
        anchor = m_anchor;
        selection = Range::fromBounds(std::min(anchor, insertion), std::max(anchor, insertion));
    }
    // What a drag must keep selected: the clicked word or paragraph as a whole, or with Shift just
    // the anchor point.
    m_dragOrigin = (event.modifierFlags & ShiftKeyMask) ? Range { anchor, Utf16Offset(0) } : selection;
    m_dragged = false;
    m_linkIndex.reset();
    // The press remembers a link but does not open it; mouseUp decides. The character's rectangle,
    // grown by 1 on each side, is tested too, so a click in empty space whose nearest character
    // has a link does not count.
    if (event.clickCount == 1 && glyph < m_storage->length() && m_storage->attributesAt(glyph).link
        && m_layoutManager->boundingRectForGlyphRange(Range { glyph, Utf16Offset(1) }).insetBy(-1, -1).contains(point))
        m_linkIndex = glyph;
    setSelectedRanges({ selection });
    // setSelectedRanges has just put the anchor at the selection's start, which is wrong for a
    // Shift click before the anchor.
    m_anchor = anchor;
}

void TextView::mouseDragged(const Event& event)
{
    if (!m_selectable)
        return;
    // Any drag, however short, keeps mouseUp from opening a link.
    m_dragged = true;
    const Point point = textPointForEvent(event);
    Range reached;
    if (m_dragGranularity == SelectionGranularity::Character)
        reached = Range { m_layoutManager->characterIndexForInsertionAtPoint(point), Utf16Offset(0) };
    else
        reached = selectionRangeForProposedRange(Range { m_layoutManager->glyphIndexForPoint(point), Utf16Offset(0) }, m_dragGranularity);
    // Joins the origin with the unit under the pointer, so the first word stays selected in both
    // directions. From a word at 4 to 7, dragging back to one at 0 to 3 selects 0 to 7, and
    // dragging on to one at 8 to 11 selects 4 to 11.
    Range selection = Range::fromBounds(std::min(m_dragOrigin.location, reached.location), std::max(m_dragOrigin.end(), reached.end()));
    setSelectedRanges({ selection });
    // The fixed end is the one away from the pointer: 7 for the drag back, 4 for the drag on.
    // Later Shift moves extend from there.
    m_anchor = reached.location < m_dragOrigin.location ? m_dragOrigin.end() : m_dragOrigin.location;
}

void TextView::mouseUp(const Event& event)
{
    // The exchange clears the remembered press, so it can count for one release at most.
    std::optional<Utf16Offset> pressed = std::exchange(m_linkIndex, std::nullopt);
    if (!pressed || m_dragged)
        return;
    const Utf16Offset released = m_layoutManager->glyphIndexForPoint(textPointForEvent(event));
    // Press and release may fall on different characters as long as both carry the same link
    // object. The local copy keeps the link alive should the delegate change the text.
    TextLink link = m_storage->attributesAt(*pressed).link;
    if (released < m_storage->length() && link && m_storage->attributesAt(released).link == link)
        clickedOnLink(link, *pressed);
}

bool TextView::becomeFirstResponder()
{
    // The flag is needed because the usual test for the first responder would still fail at this
    // point and no timer would start.
    restartInsertionPointBlink(true);
    setNeedsDisplay(true);
    return true;
}

bool TextView::resignFirstResponder()
{
    stopInsertionPointBlink();
    setNeedsDisplay(true);
    return true;
}

void TextView::viewDidMoveToWindow()
{
    // Outside a window no caret can be seen, so the repeating timer is not kept running.
    if (!window())
        stopInsertionPointBlink();
}

// MARK: Drawing

bool TextView::drawsInsertionPoint() const
{
    Window* w = window();
    // The caret shows just in the place where typing would go: an editable view that has the focus
    // in the key window.
    return m_editable && w && w->firstResponder() == this && w->isKeyWindow();
}

void TextView::restartInsertionPointBlink(bool becomingFirstResponder)
{
    // Runs on each change of selection, so a moving caret is solid at once and its blinking starts
    // over. The old timer is invalidated before it is released, so two timers cannot toggle the
    // same flag.
    m_insertionPointOn = true;
    if (m_blinkTimer)
        m_blinkTimer->invalidate();
    m_blinkTimer.reset();
    // While becoming first responder the window does not name this view yet.
    if (!window() || (!becomingFirstResponder && window()->firstResponder() != this))
        return;
    m_blinks = 0;
    // Each firing toggles the caret, and a blink is counted when it comes back on, so two firings
    // make one. With an interval of 0.5 and a timeout of 10, the timer would stop at the 20th
    // return. It stops on an "on" phase, so the caret stays visible.
    m_blinkTimer = dispatch::Timer::scheduled(dispatch::Seconds(kInsertionPointBlinkInterval), true, [this](dispatch::Timer& timer) {
        m_insertionPointOn = !m_insertionPointOn;
        invalidateInsertionPoints();
        // Counted in blinks rather than read from a clock: a loaded machine that fires the timer
        // late still blinks as often before the caret settles.
        if (m_insertionPointOn && ++m_blinks * kInsertionPointBlinkInterval >= m_blinkTimeout) {
            timer.invalidate();
            m_blinkTimer.reset();
        }
    });
}

void TextView::stopInsertionPointBlink()
{
    if (m_blinkTimer)
        m_blinkTimer->invalidate();
    m_blinkTimer.reset();
    // Leaves the caret off, where a restart leaves it on; a view that lost the focus has no caret
    // to show.
    m_insertionPointOn = false;
}

void TextView::invalidateInsertionPoints()
{
    // Only carets on screen are redrawn; the visible part is what a window draws anyway.
    Rect visible = visibleRect();
    if (!visible.isEmpty())
        setNeedsDisplayInRect(visible);
}

void TextView::drawInsertionPointInRect(const Rect& rect, const graphics::Color& color, bool turnedOn)
{
    // In the off phase nothing is painted: the redraw of background and text has already covered
    // the caret.
    if (!turnedOn)
        return;
    if (graphics::Context* context = graphics::Context::current())
        context->fillRect(rect, color);
}

void TextView::drawRect(const Rect& dirtyRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    // The order of painting matters: background, selection, the text's own background, glyphs, and
    // last the composition or the carets. Each layer covers the one before it, so the selection
    // cannot hide the text.
    if (m_drawsBackground)
        context->fillRect(dirtyRect, m_backgroundColor);
    // The layout manager is asked in container coordinates, so the origin is subtracted from the
    // dirty rectangle here and added back to what is drawn.
    const Point origin = textContainerOrigin();
    const Range glyphs = m_layoutManager->glyphRangeForBoundingRect(dirtyRect.offsetBy(-origin.x, -origin.y));
    for (const Range& selection : m_selectedRanges) {
        // Just the part of a selection that lies among the glyphs being drawn is laid out into
        // rectangles, which keeps a selection of a long text cheap to draw.
        Range shown = selection.intersection(glyphs);
        if (shown.length.value == 0)
            continue;
        for (const Rect& rect : m_layoutManager->selectionRectsForCharacterRange(shown))
            context->fillRect(rect.offsetBy(origin.x, origin.y), m_selectedTextBackgroundColor);
    }
    m_layoutManager->drawBackgroundForGlyphRange(glyphs, origin);
    m_layoutManager->drawGlyphsForGlyphRange(glyphs, origin);
    if (!m_markedText.empty()) {
        // A composition draws its own caret, so the blinking ones in the text are left out while
        // it lasts.
        drawMarkedText(*context);
        return;
    }
    if (!drawsInsertionPoint())
        return;
    for (const Range& selection : m_selectedRanges) {
        // The end of the glyph range is included, because a caret may stand behind the last
        // character drawn.
        if (selection.length.value != 0 || selection.location < glyphs.location || selection.location > glyphs.end())
            continue;
        Rect caret = insertionPointRectForCharacterIndex(selection.location);
        if (caret.intersects(dirtyRect) || dirtyRect.contains(caret.origin))
            drawInsertionPointInRect(caret, m_insertionPointColor, m_insertionPointOn);
    }
}

} // namespace appkit
