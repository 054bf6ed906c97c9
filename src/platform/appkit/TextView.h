#pragma once
// A multi-line editable text view: a text storage laid out by a layout manager in a text
// container, drawn in a flipped view with the container inset from its top-left corner.
//
// Several ranges may be selected at once. Every change of the text a user makes goes one way:
// `shouldChangeTextInRanges` (overridable; it may make a nested undoable change of its own and
// answer false), then the replacement in the storage, `didChangeText` (the text-did-change
// notification and the delegate's `textDidChange`), and last the selection change. The standard
// editing commands are actions of the view ("insertNewline:", "deleteBackward:", "moveWordLeft:",
// "paste:", "undo:" …), each also a virtual method a subclass may override; keys are mapped to
// them by `textCommandForKeyEvent`.
//
// Undo: each change registers its inverse with the view's undo manager when it is announced by
// `shouldChangeTextInRanges`. Consecutive typing (and consecutive deletions) coalesce into one
// "Typing" step until the selection is moved some other way. A change of the text that was not
// announced (`setString`, a storage edit from outside) leaves the recorded steps meaningless, so
// it clears them.

#include "platform/appkit/LayoutManager.h"
#include "platform/appkit/TextStorage.h"
#include "platform/appkit/View.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Color.h"

#include <memory>
#include <optional>
#include <vector>

namespace dispatch { class Timer; }
namespace graphics { class Context; }

namespace appkit {

class TextView;

enum class SelectionGranularity { Character, Word, Paragraph };

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    // Asked before every user change; false refuses it. `replacements` is null for attribute-only changes.
    virtual bool textViewShouldChangeTextInRanges(TextView&, const std::vector<foundation::Range>&, const std::vector<foundation::UString>*) { return true; }
    virtual void textDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&, const std::vector<foundation::Range>& oldSelectedRanges) {}
    // A click on a link; answers whether it was handled.
    virtual bool textViewClickedOnLink(TextView&, const TextLink& link, foundation::Utf16Offset characterIndex) { return false; }
};

class TextView : public View {
public:
    static constexpr const char* TextDidChangeNotification = "TextDidChangeNotification";
    static constexpr const char* DidChangeSelectionNotification = "TextViewDidChangeSelectionNotification";

    explicit TextView(graphics::Rect frame);
    ~TextView() override;

    // The text system.
    TextStorage& textStorage() { return *m_storage; }
    LayoutManager& layoutManager() { return *m_layoutManager; }
    TextContainer& textContainer() { return m_layoutManager->textContainer(); }
    // Replaces the layout manager (a subclass that draws more), keeping the container's geometry
    // and the temporary attributes' absence (a new manager starts without any).
    void replaceLayoutManager(std::unique_ptr<LayoutManager> manager);
    const foundation::UString& string() const { return m_storage->string(); }
    // Replaces the whole text without undo (and clears the undo steps); the caret goes to the end.
    virtual void setString(foundation::UStringView text);

    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    // A rich-text view also offers what it copies as RTF; a plain-text view offers the text only.
    bool isRichText() const { return m_richText; }
    void setRichText(bool rich) { m_richText = rich; }
    bool allowsUndo() const { return m_allowsUndo; }
    void setAllowsUndo(bool allows) { m_allowsUndo = allows; }
    foundation::UndoManager& undoManager() { return m_undoManager; }

    // Look. The font, text colour and default paragraph style apply to the whole text and to
    // what is typed.
    graphics::Font font() const;
    void setFont(const graphics::Font& font);
    graphics::Color textColor() const { return m_typingAttributes.foregroundColor.value_or(graphics::Color::black()); }
    void setTextColor(const graphics::Color& color);
    graphics::ParagraphStyle defaultParagraphStyle() const { return m_typingAttributes.paragraphStyle.value_or(graphics::ParagraphStyle {}); }
    virtual void setDefaultParagraphStyle(const graphics::ParagraphStyle& style);
    const StorageAttributes& typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const StorageAttributes& attributes);
    graphics::Color insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(const graphics::Color& color) { m_insertionPointColor = color; setNeedsDisplay(true); }
    // The background of selected text.
    graphics::Color selectedTextBackgroundColor() const { return m_selectedTextBackgroundColor; }
    void setSelectedTextBackgroundColor(const graphics::Color& color) { m_selectedTextBackgroundColor = color; setNeedsDisplay(true); }
    graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const graphics::Color& color) { m_backgroundColor = color; setNeedsDisplay(true); }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; setNeedsDisplay(true); }
    graphics::Size textContainerInset() const { return m_inset; }
    void setTextContainerInset(graphics::Size inset);
    graphics::Point textContainerOrigin() const { return { m_inset.width, m_inset.height }; }

    // Selection: sorted, apart, never empty (a caret is an empty range).
    const std::vector<foundation::Range>& selectedRanges() const { return m_selectedRanges; }
    foundation::Range selectedRange() const override { return m_selectedRanges.front(); }
    void setSelectedRange(foundation::Range range) { setSelectedRanges({ range }); }
    void setSelectedRanges(std::vector<foundation::Range> ranges);
    // What a click or drag selecting by `granularity` selects for `proposed`.
    virtual foundation::Range selectionRangeForProposedRange(foundation::Range proposed, SelectionGranularity granularity);

    // The edit path. A user change of one range asks `shouldChangeTextInRange`, whose default asks
    // `shouldChangeTextInRanges`; changes of several ranges, undo and redo ask the latter directly.
    virtual bool shouldChangeTextInRanges(const std::vector<foundation::Range>& ranges, const std::vector<foundation::UString>* replacements);
    virtual bool shouldChangeTextInRange(foundation::Range range, const foundation::UString* replacement);
    virtual void didChangeText();
    // Replaces characters in the storage with the typing attributes, with no undo and no
    // announcement of its own (callers wrap it in shouldChange… and didChangeText).
    void replaceCharactersInRange(foundation::Range range, foundation::UStringView text);
    // A whole user change: asks, replaces every range (the same text in each), announces, and
    // puts a caret after each replacement; answers whether it was made.
    bool replaceRangesAsUserChange(const std::vector<foundation::Range>& ranges, foundation::UStringView text, const std::string& actionName = {});

    // Editing commands (also the actions of the same names with a trailing colon).
    virtual void insertText(const foundation::UString& text);
    // Text from the window (typed keys, input-method commits).
    void insertText(const std::string& utf8) override;
    virtual void insertNewline();
    virtual void insertNewlineIgnoringFieldEditor();
    virtual void insertTab();
    virtual void insertBacktab() {}
    virtual void deleteBackward();
    virtual void deleteForward();
    virtual void deleteWordBackward();
    virtual void deleteWordForward();
    virtual void moveLeft(); virtual void moveRight(); virtual void moveUp(); virtual void moveDown();
    virtual void moveWordLeft(); virtual void moveWordRight();
    virtual void moveToBeginningOfLine(); virtual void moveToEndOfLine();
    virtual void moveToBeginningOfParagraph(); virtual void moveToEndOfParagraph();
    virtual void moveToBeginningOfDocument(); virtual void moveToEndOfDocument();
    virtual void moveLeftAndModifySelection(); virtual void moveRightAndModifySelection();
    virtual void moveUpAndModifySelection(); virtual void moveDownAndModifySelection();
    virtual void moveWordLeftAndModifySelection(); virtual void moveWordRightAndModifySelection();
    virtual void moveToBeginningOfLineAndModifySelection(); virtual void moveToEndOfLineAndModifySelection();
    virtual void moveToBeginningOfParagraphAndModifySelection(); virtual void moveToEndOfParagraphAndModifySelection();
    virtual void moveToBeginningOfDocumentAndModifySelection(); virtual void moveToEndOfDocumentAndModifySelection();
    // A page: the height the enclosing scroll view shows. The caret moves that far (keeping its
    // column) and the view scrolls as far.
    virtual void pageUp(); virtual void pageDown();
    virtual void pageUpAndModifySelection(); virtual void pageDownAndModifySelection();
    virtual void selectAll();
    virtual void copy();
    virtual void cut();
    virtual void paste();
    // Deletes the selected text (the Edit menu's Delete); nothing without a selection.
    virtual void deleteSelection();
    virtual void undo();
    virtual void redo();

    // Word completion from the text itself: the partial word before the caret (an empty range at
    // the caret when there is none, the selection when it is not empty), and the words of the text
    // that complete it, in alphabetical order without repeats (the first one proposed).
    virtual foundation::Range rangeForUserCompletion();
    virtual std::vector<foundation::UString> completionsForPartialWordRange(foundation::Range range, long* indexOfSelectedItem);
    // Puts a chosen completion over the partial word: `charRange` is replaced by `word` as one
    // user change of its own (asked, undoable, announced; the caret after the word). A range that
    // already holds exactly `word` is left alone, so writing the original word back on a cancel
    // leaves no undo step. Ranges reaching outside the text are clamped to it. `movement` (the
    // text movement that ended the completion) and `isFinal` are for subclasses.
    virtual void insertCompletion(const foundation::UString& word, foundation::Range charRange, int64_t movement, bool isFinal);

    // Input-method composition. The text being composed is drawn over the text at the caret,
    // underlined, and stays out of the storage and the undo steps; the commit that ends it comes
    // through `insertText` and is one undoable insert of its own, never merged into the typing
    // around it.
    void setMarkedText(const std::string& utf8, foundation::Range selectedRange) override;
    void unmarkText() override;
    bool hasMarkedText() const override { return !m_markedText.empty(); }
    const foundation::UString& markedText() const { return m_markedText; }
    foundation::Range markedRange() const override;
    std::optional<graphics::Rect> firstRectForCharacterRange(foundation::Range range) const override;

    // Links: a click (press and release on the same link, no drag) asks the delegate.
    virtual void clickedOnLink(const TextLink& link, foundation::Utf16Offset characterIndex);

    // The caret.
    virtual void drawInsertionPointInRect(const graphics::Rect& rect, const graphics::Color& color, bool turnedOn);
    // Where the caret at `index` stands, in view coordinates (1 point wide).
    graphics::Rect insertionPointRectForCharacterIndex(foundation::Utf16Offset index);
    bool isInsertionPointOn() const { return m_insertionPointOn; }
    static constexpr double kInsertionPointBlinkInterval = 0.5;
    // The caret stops blinking, and stays on, once the selection has not changed for this long, as
    // GTK's own text views do (its "gtk-cursor-blink-timeout", 10 s by default): a window left
    // alone then draws nothing at all. The next change starts the blinking again.
    static constexpr double kInsertionPointBlinkTimeout = 10;
    void setInsertionPointBlinkTimeout(double seconds) { m_blinkTimeout = seconds; }
    bool isInsertionPointBlinking() const { return m_blinkTimer != nullptr; }

    // Geometry, in view coordinates.
    foundation::Utf16Offset characterIndexForInsertionAtPoint(graphics::Point point);
    graphics::Rect boundingRectForCharacterRange(foundation::Range range);
    // The view's part that its window and its superviews show.
    graphics::Rect visibleRect() const;
    // Scrolls the enclosing scroll view by the least amount that shows `range` (the caret at its
    // location when it is empty); nothing outside a scroll view. Typing and keys that move the
    // caret or change the text keep the caret in sight through it.
    void scrollRangeToVisible(foundation::Range range);

    // Undo and Redo apply when there is a step to take, Cut, Copy and Delete when text is
    // selected, Paste when the view is editable, Select All when there is text.
    bool validateAction(const Selector& action) const override;

    // View.
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return m_selectable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& event) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;
    // The background covers the view when it is drawn in a solid colour.
    bool isOpaque() const override { return m_drawsBackground && m_backgroundColor.alpha >= 1; }
    void setFrameSize(graphics::Size size) override;
    void viewDidMoveToWindow() override;
    // Fits the height to the text as laid out so far. Paragraphs are laid out on demand and count
    // one line each until then: a query far down (`rectForRange`) may have made the text taller
    // than the frame, which a scroll to it must first take in.
    void sizeToFitText();

protected:
    // Which typing step a change belongs to, for undo coalescing.
    enum class TypingKind { None, Insert, Delete };
    void setTypingKind(TypingKind kind) { m_typingKind = kind; }
    // Sets the selection as part of a change (typing keeps coalescing) and announces it.
    void setSelectedRangesKeepingTyping(std::vector<foundation::Range> ranges);

private:
    void removeSelectedText(const char* actionName);
    struct TextChange;
    void registerActions();
    void applyChange(const std::shared_ptr<TextChange>& change);
    void registerUndo(const std::vector<foundation::Range>& ranges, const std::vector<foundation::UString>& replacements);
    void breakTypingCoalescing() { m_coalescingGroup = 0; m_coalescing.reset(); }
    void storageDidProcessEditing();
    void layoutDidChange();
    void changeAttributesOfWholeText();
    void deleteRanges(std::vector<foundation::Range> ranges, TypingKind kind);
    void moveSelections(bool extend, const std::function<foundation::Utf16Offset(foundation::Range range, bool towardEnd)>& target, bool towardEnd);
    foundation::Utf16Offset lineBoundary(foundation::Utf16Offset index, bool end);
    foundation::Utf16Offset verticalTarget(foundation::Utf16Offset index, bool down);
    void pageMove(bool down, bool extend);
    void restartInsertionPointBlink(bool becomingFirstResponder = false);
    void stopInsertionPointBlink();
    bool drawsInsertionPoint() const;
    void invalidateInsertionPoints();
    graphics::Point textPointForEvent(const Event& event) const;
    foundation::Range rangeForSelection(foundation::Range from, foundation::Range to) const;

    std::unique_ptr<TextStorage> m_storage;
    std::unique_ptr<LayoutManager> m_layoutManager;
    std::weak_ptr<TextViewDelegate> m_delegate;
    foundation::UndoManager m_undoManager;
    foundation::ScopedObserver m_storageObserver;
    StorageAttributes m_typingAttributes;
    graphics::Color m_insertionPointColor = graphics::Color::black();
    graphics::Color m_selectedTextBackgroundColor = graphics::Color::fromBytes(0xB4, 0xD5, 0xFE);
    graphics::Color m_backgroundColor = graphics::Color::rgba(1, 1, 1);
    graphics::Size m_inset {};
    bool m_drawsBackground = true;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_allowsUndo = true;
    bool m_richText = true;
    double m_minimumHeight = 0;

    std::vector<foundation::Range> m_selectedRanges { foundation::Range {} };
    // The end of a single selection that stays put while it is extended.
    foundation::Utf16Offset m_anchor {};
    std::optional<double> m_goalX; // kept across vertical moves
    bool m_keepsGoalX = false;

    // Undo bookkeeping.
    TypingKind m_typingKind = TypingKind::None;
    std::shared_ptr<TextChange> m_coalescing;
    uint64_t m_coalescingGroup = 0;
    int m_announcedChanges = 0; // changes asked for and not yet announced as done

    // Mouse tracking.
    foundation::Range m_dragOrigin;
    SelectionGranularity m_dragGranularity = SelectionGranularity::Character;
    std::optional<foundation::Utf16Offset> m_linkIndex;
    bool m_dragged = false;

    // Input-method composition: the text and its caret (UTF-16 units into it).
    foundation::UString m_markedText;
    foundation::Utf16Offset m_markedCaret {};
    void drawMarkedText(graphics::Context& context);

    std::shared_ptr<dispatch::Timer> m_blinkTimer;
    bool m_insertionPointOn = true;
    double m_blinkTimeout = kInsertionPointBlinkTimeout;
    // Blinks since the last restart.
    int m_blinks = 0;
};

} // namespace appkit
