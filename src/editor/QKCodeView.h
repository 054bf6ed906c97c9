#pragma once
// The editor's container: a scroll view with overlay scrollers whose document view is the code
// text view and whose vertical ruler shows the line numbers. It applies the editor's look and the
// user's editor preferences (every open editor follows the same user-defaults keys), zooms the
// font, recolours lazily, scrolls to a line (animated), and switches the action links.
//
// Lazy recolouring: `syntaxColoringLocation` marks how far the text is coloured. An edit moves it
// back to the edited line and recolours from there to the end of the visible lines; scrolling
// colours newly visible text from the watermark on. Text below the visible lines is never
// coloured, text above the watermark keeps its colours. A line that runs on more than
// `kLongLineTailColouredLater` characters below the view is coloured to the end of the view only
// (the watermark stops inside it), and on from its start when more of it is scrolled to.

#include "editor/FindBar.h"
#include "editor/QKAutoCompletion.h"
#include "editor/QKCodeLineNumberRulerView.h"
#include "editor/QKCodeTextView.h"
#include "editor/QKSyntaxColouringDelegate.h"
#include "editor/QKTextActionsDelegate.h"
#include "platform/appkit/ScrollView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace editor {

// How much of the last visible line may lie below the view for the line to be coloured whole.
inline constexpr int64_t kLongLineTailColouredLater = 4096;

inline constexpr const char* QKCodeViewTextRecolouredNotification = "QKCodeViewTextRecolouredNotification";
inline constexpr const char* QKCodeViewMouseDidEnterNotification = "QKCodeViewMouseDidEnterNotification";

// A scroll view whose scrollers are always overlay scrollers.
class QKOverlayScrollView : public appkit::ScrollView {
public:
    using appkit::ScrollView::ScrollView;
    void setScrollerStyle(appkit::ScrollerStyle) override { appkit::ScrollView::setScrollerStyle(appkit::ScrollerStyle::Overlay); }
};

class QKCodeView : public appkit::View {
public:
    // Views are shared: make one with `make`. `defaults` must outlive the view.
    static std::shared_ptr<QKCodeView> make(graphics::Rect frame, foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~QKCodeView() override;

    QKOverlayScrollView* scrollView() const { return m_scrollView.get(); }
    QKCodeTextView* textView() const { return m_textView.get(); }
    QKCodeLineNumberRulerView* lineNumberRulerView() const { return m_ruler.get(); }

    QKSyntaxColouringDelegate* syntaxColouringDelegate() const { return m_syntaxColouringDelegate.get(); }
    void setSyntaxColouringDelegate(std::unique_ptr<QKSyntaxColouringDelegate> delegate) { m_syntaxColouringDelegate = std::move(delegate); }
    QKTextActionsDelegate* textActionsDelegate() const { return m_textActionsDelegate.get(); }
    QKAutoCompleteDelegate* autoCompleteDelegate() const { return m_autoCompleteDelegate.get(); }
    void setAutoCompleteDelegate(std::shared_ptr<QKAutoCompleteDelegate> delegate) { m_autoCompleteDelegate = std::move(delegate); }

    graphics::Font currentFont() const { return m_currentFont; }
    float lineHeight = 1.4f;
    float lineNumberViewWidth = 40;
    float minimumFontSize = 9;
    float maximumFontSize = 28;

    // Applies the look and the preferences.
    void update();
    void updateSyntaxColoring();
    uint64_t syntaxColoringLocation() const { return m_syntaxColoringLocation; }

    bool showActions() const { return m_showActions; }
    void setShowActions(bool show);

    // Zoom, in steps of 1 point between the minimum and the maximum (beyond them: a beep).
    void increaseFontSize();
    void decreaseFontSize();
    void resetFontSize();
    // Larger and Smaller apply below the maximum and above the minimum, Reset at another size.
    bool validateAction(const appkit::Selector& action) const override;

    // The find bar above the code (FindBar.h); made on first use. `showFindBar` opens it (or
    // focuses its field when it is open); Escape in it closes it. Also the actions "showFindBar:",
    // "findNext:" and "findPrevious:"; the last two apply once something was searched for.
    FindBar* findBar() const { return m_findBar.get(); }
    bool isFindBarShown() const { return m_findBar && m_findBar->superview() == this; }
    void showFindBar();
    void closeFindBar();

    void scrollToLineIndex(int64_t lineIndex, bool animate);
    void scrollToLineRange(foundation::Range range, bool animate);
    // How long a scroll of `distance` points lasts when animated.
    static double scrollDuration(double distance);

    void setupMouseTracking();
    void removeMouseTracking();
    void mouseEntered(const appkit::Event& event) override;

    void drawRect(const graphics::Rect& dirtyRect) override;
    bool isOpaque() const override { return true; }

private:
    QKCodeView(graphics::Rect frame, foundation::UserDefaults& defaults);
    void setup();
    void setupNotifications();
    void handleTextDidChange();
    void handleTextViewFrameDidChange();
    void handleTextContentViewBoundsDidChange();
    void fontSizeDidChange();
    void showInvisiblesDidChange();
    void autoCloseCharactersEnabledDidChange();
    void storeFontSize(double size);

    foundation::UserDefaults& m_defaults;
    std::shared_ptr<QKOverlayScrollView> m_scrollView;
    std::shared_ptr<QKCodeTextView> m_textView;
    std::shared_ptr<QKCodeLineNumberRulerView> m_ruler;
    std::shared_ptr<FindBar> m_findBar;
    std::unique_ptr<QKSyntaxColouringDelegate> m_syntaxColouringDelegate;
    std::unique_ptr<QKTextActionsDelegate> m_textActionsDelegate;
    std::shared_ptr<QKAutoCompleteDelegate> m_autoCompleteDelegate;
    graphics::Font m_currentFont;
    bool m_showActions = false;
    uint64_t m_syntaxColoringLocation = 0;
    std::shared_ptr<appkit::TrackingArea> m_trackingArea;
    std::vector<foundation::ScopedObserver> m_observers;
    std::vector<foundation::UserDefaults::ObserverToken> m_defaultsObservers;
};

} // namespace editor
