#pragma once
// The completion pop-up's controller as the editor reaches it: one per process. Until the pop-up
// itself is built it shows nothing; the text view and the code view already send it what it needs
// (complete, end, and the moves of the text view's frame and visible part).

namespace editor {

class QKCodeTextView;

class QKAutoCompleteController {
public:
    static QKAutoCompleteController& sharedInstance();
    virtual ~QKAutoCompleteController() = default;

    // Whether the pop-up's window is on screen.
    virtual bool isVisible() const { return false; }
    virtual void completeForTextView(QKCodeTextView&) {}
    virtual void completeEnd(QKCodeTextView&) {}
    virtual void handleTextViewFrameDidChange(QKCodeTextView&) {}
    virtual void handleTextContentViewBoundsDidChange(QKCodeTextView&) {}

    // Installs the real controller (main thread); null goes back to the empty one.
    static void setSharedInstance(QKAutoCompleteController* controller);
};

} // namespace editor
