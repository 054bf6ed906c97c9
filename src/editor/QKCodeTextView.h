#pragma once
// The editable text view of the code editor. It tracks what each edit changed (`editedRange`,
// `editedLength`), announces edits, selection changes, link clicks, focus loss and pasted files
// through named notifications (object: the view), schedules completion after a typed character,
// keeps the error markers the ruler shows, draws a wider caret, and carries out the typing aids,
// line commands, word moves and selection aids planned in TypingAids.h, LineCommands.h,
// WordMoves.h, DoubleClickSelection.h and EqualWordHighlighting.h through its ordinary edit path,
// so every change is one undoable, announced edit.
//
// Syntax colours are the layout manager's temporary foreground colours (the view is the
// colouring target).

#include "editor/ActionLink.h"
#include "editor/QKAutoCompletion.h"
#include "editor/QKCodeError.h"
#include "editor/QKCodeLineNumbersManager.h"
#include "editor/SyntaxColouringTarget.h"
#include "editor/TypingAids.h"
#include "platform/appkit/TextView.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace editor {

class QKCodeView;

inline constexpr const char* QKCodeTextViewTextDidChangeNotification = "QKCodeTextViewTextDidChangeNotification";
inline constexpr const char* QKCodeTextViewSelectionDidChangeNotification = "QKCodeTextViewSelectionDidChangeNotification";
// userInfo {"name": …, "type": 0 or 1}: the clicked `ActionLink`.
inline constexpr const char* QKCodeTextViewClickedOnLinkNotification = "QKCodeTextViewClickedOnLinkNotification";
inline constexpr const char* QKCodeTextViewResignFirstResponderNotification = "QKCodeTextViewResignFirstResponderNotification";
// userInfo {"filePath": …}.
inline constexpr const char* QKCodeTextViewPastedImageNotification = "QKCodeTextViewPastedImageNotification";
inline constexpr const char* QKCodeTextViewPastedVideoNotification = "QKCodeTextViewPastedVideoNotification";
inline constexpr const char* QKCodeTextViewPastedModuleNotification = "QKCodeTextViewPastedModuleNotification";
inline constexpr const char* HideActionsNotification = "HideActionsNotification";

class QKCodeTextView : public appkit::TextView, public SyntaxColouringTarget {
public:
    QKCodeTextView(QKCodeView* codeView, graphics::Rect frame);
    ~QKCodeTextView() override;

    QKCodeView* codeView() const { return m_codeView; }
    // Called by the code view as it goes away (something else may still hold the text view).
    void detachFromCodeView() { m_codeView = nullptr; }
    QKCodeLineNumbersManager& lineNumbersManager() { return *m_lineNumbersManager; }

    // Settings of the typing aids (comment marker, variable characters, indentation, pairs).
    TypingAidSettings& typingAidSettings() { return m_settings; }
    bool autoCloseCharactersEnabled() const { return m_settings.autoCloseCharactersEnabled; }
    void setAutoCloseCharactersEnabled(bool enabled) { m_settings.autoCloseCharactersEnabled = enabled; }
    void setIndentNewLinesAutomatically(bool on) { m_settings.indentNewLinesAutomatically = on; }
    void setIndentBracesAutomatically(bool on) { m_settings.indentBracesAutomatically = on; }

    // The latest edit: the range it produced, the change of length, and when.
    foundation::Range editedRange() const { return m_editedRange; }
    int64_t editedLength() const { return m_editedLength; }
    std::optional<std::chrono::system_clock::time_point> editedDate() const { return m_editedDate; }

    // Error markers, shown by the ruler.
    const std::vector<QKCodeError>& errors() const { return m_errors; }
    void setErrors(std::vector<QKCodeError> errors);
    // The empty range at the error's position; not found for an error without a position.
    foundation::Range rangeForError(const QKCodeError& error) const;

    // Invisible characters.
    bool showInvisibleCharacters() const { return m_showInvisibleCharacters; }
    void setShowInvisibleCharacters(bool show);
    // The look of the marks (font and colour); none draws no marks.
    struct InvisibleCharacterLook {
        graphics::Font font;
        graphics::Color color;
    };
    const std::optional<InvisibleCharacterLook>& invisibleCharacterAttributes() const { return m_invisibleLook; }
    void setInvisibleCharacterAttributes(std::optional<InvisibleCharacterLook> look) { m_invisibleLook = std::move(look); }

    // The caret: `caretWidth` wide, ceil(minimum line height × 1.1) high.
    float caretWidth() const { return m_caretWidth; }
    void setCaretWidth(float width) { m_caretWidth = width; }
    float caretHeight() const;

    // Completion: a typed character schedules `complete` after `autoCompleteDelay` (negative: never).
    double autoCompleteDelay() const { return m_autoCompleteDelay; }
    void setAutoCompleteDelay(double delay) { m_autoCompleteDelay = delay; }
    bool hasPendingAutoComplete() const;
    // Runs a scheduled completion now instead of when its timer fires; nothing when none is
    // scheduled. The pop-up calls it before it judges a key or a click, so that a key typed
    // before the timer could fire is judged against the text as it is.
    void completeIfPending();
    void complete();
    void completeEnd();
    // The two completion questions go to the code view's completion delegate; without one they are
    // the text system's word completion. `completionSetForPartialWordRange` is what the pop-up
    // asks: the delegate's set, or the base words wrapped in a set that opens with the first one
    // selected (plain words: type "", no code type id). `indexOfSelectedItem` is never written.
    foundation::Range rangeForUserCompletion() override;
    QKAutoCompletionSet completionSetForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem);
    // The words alone, in the set's order.
    std::vector<foundation::UString> completionsForPartialWordRange(foundation::Range range, long* indexOfSelectedItem) override;

    // Text. `setString` is announced like an edit but not undoable (and clears the undo steps).
    void setString(foundation::UStringView text) override;
    // With `undo` (and an editable view) one undoable edit named "Content Change"; without, a
    // direct storage change that clears the undo steps.
    void replaceCharactersInRange(foundation::Range range, foundation::UStringView text, bool undo);
    using appkit::TextView::replaceCharactersInRange;

    // Geometry.
    graphics::Rect visibleContentRect() const;
    foundation::Range visibleRange();
    foundation::Range visibleLineRange();
    foundation::LineIndices visibleLineIndices();
    graphics::Rect rectForRange(foundation::Range range);

    // Same-word boxes of the selection.
    const std::optional<foundation::UString>& selectedName() const { return m_selectedName; }
    const std::vector<foundation::Range>& equalNameRanges() const { return m_equalNameRanges; }
    void highlightEqualWordsToSelection();

    // Line commands (also the actions "shiftLeft:", "shiftRight:", "commentSelection:").
    void shiftLeft();
    void shiftRight();
    void commentSelection();

    // Link clicks reach `clickedOnLink` handlers as well as the notification.
    std::function<void(const ActionLink&)> onClickedLink;

    // SyntaxColouringTarget.
    foundation::UStringView syntaxColouringText() const override { return string(); }
    void removeTemporaryForegroundColor(foundation::Range range) override;
    void setTemporaryForegroundColor(const graphics::Color& color, foundation::Range range) override;
    void setTemporaryForegroundColors(const graphics::Color& color, std::span<const foundation::Range> ranges) override;
    void replaceTemporaryForegroundColors(foundation::Range range, std::span<const foundation::Range> coloured,
                                          std::span<const graphics::Color> colours) override;

    // TextView.
    bool shouldChangeTextInRanges(const std::vector<foundation::Range>& ranges, const std::vector<foundation::UString>* replacements) override;
    bool shouldChangeTextInRange(foundation::Range range, const foundation::UString* replacement) override;
    void didChangeText() override;
    void insertText(const foundation::UString& text) override;
    using appkit::TextView::insertText;
    void insertNewline() override;
    void insertTab() override;
    // Shift-Tab shifts the selected lines left.
    void insertBacktab() override { shiftLeft(); }
    void deleteBackward() override;
    void deleteForward() override;
    void deleteWordBackward() override;
    void deleteWordForward() override;
    void moveWordLeft() override;
    void moveWordRight() override;
    void moveWordLeftAndModifySelection() override;
    void moveWordRightAndModifySelection() override;
    void paste() override;
    void clickedOnLink(const appkit::TextLink& link, foundation::Utf16Offset characterIndex) override;
    foundation::Range selectionRangeForProposedRange(foundation::Range proposed, appkit::SelectionGranularity granularity) override;
    void drawInsertionPointInRect(const graphics::Rect& rect, const graphics::Color& color, bool turnedOn) override;
    void setNeedsDisplayInRect(const graphics::Rect& rect) override;
    void drawRect(const graphics::Rect& dirtyRect) override;
    bool resignFirstResponder() override;
    void flagsChanged(const appkit::Event& event) override;
    // The line commands apply to an editable view.
    bool validateAction(const appkit::Selector& action) const override;
    // Pops up the editing menu (EditorContextMenu.h) at the click.
    void rightMouseDown(const appkit::Event& event) override;

private:
    void textDidChange(bool fromUserTyping);
    void maybeAutoComplete(bool fromUserTyping);
    void completeWithDelay();
    void selectionDidChange();
    // Replaces `range` by `text` as one undoable user edit with the default attributes; answers
    // whether the edit was made.
    bool replaceAsUserChange(foundation::Range range, foundation::UStringView text);
    void applyWordSelection(foundation::Range range);

    QKCodeView* m_codeView;
    std::unique_ptr<QKCodeLineNumbersManager> m_lineNumbersManager;
    TypingAidSettings m_settings;
    foundation::Range m_editedRange {};
    int64_t m_editedLength = 0;
    int64_t m_lastStringLength = 0;
    std::optional<std::chrono::system_clock::time_point> m_editedDate;
    std::vector<QKCodeError> m_errors;
    bool m_showInvisibleCharacters = false;
    std::optional<InvisibleCharacterLook> m_invisibleLook;
    float m_caretWidth = 2.0f;
    double m_autoCompleteDelay = 0;
    std::shared_ptr<dispatch::Timer> m_autoCompleteTimer;
    // Set while a typed character or a one-character deletion is being made: only those open
    // completion.
    bool m_typing = false;
    std::optional<foundation::UString> m_selectedName;
    std::vector<foundation::Range> m_equalNameRanges;
    foundation::ScopedObserver m_selectionObserver;
};

} // namespace editor
