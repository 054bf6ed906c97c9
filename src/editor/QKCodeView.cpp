/*
 * Builds the code editor pane and keeps its font, layout and syntax colours in step with the
 * stored preferences, the text and the scroll position. The factory constructs the view and
 * creates its subviews before it registers for preference changes, because those handlers use the
 * subviews. Zooming only writes the font size to the defaults; the observer on that key then
 * applies it. Edits, resizes and scrolling all end in one lazy colouring step, which shares a
 * single watermark: the offset up to which the text is coloured. Scrolling to a line works from
 * text layout and moves the clip view's origin.
 */
#include "editor/QKCodeView.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAutoCompleteController.h"
#include "editor/QKSyntaxColoringDelegate.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Application.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <optional>
#include <cmath>

namespace editor {

using foundation::Range;
using foundation::Utf16Offset;

std::shared_ptr<QKCodeView> QKCodeView::make(graphics::Rect frame, foundation::UserDefaults& defaults)
{
    // The constructor is private, so `std::make_shared` cannot reach it and `new` is used here.
    std::shared_ptr<QKCodeView> view(new QKCodeView(frame, defaults));
    view->setup();
    view->setupNotifications();
    view->setupMouseTracking();
    // The menu's zoom items reach the view through the responder chain.
    QKCodeView* raw = view.get();
    for (const char* action : { "increaseFontSize:", "menuLarger:" })
        view->addAction(action, [raw](appkit::Responder*) { raw->increaseFontSize(); });
    for (const char* action : { "decreaseFontSize:", "menuSmaller:" })
        view->addAction(action, [raw](appkit::Responder*) { raw->decreaseFontSize(); });
    for (const char* action : { "resetFontSize:", "menuReset:" })
        view->addAction(action, [raw](appkit::Responder*) { raw->resetFontSize(); });
    view->addAction("showFindBar:", [raw](appkit::Responder*) { raw->showFindBar(); });
    view->addAction("findNext:", [raw](appkit::Responder*) { if (raw->m_findBar) raw->m_findBar->findNext(); });
    view->addAction("findPrevious:", [raw](appkit::Responder*) { if (raw->m_findBar) raw->m_findBar->findPrevious(); });
    return view;
}

// Takes only the font from the defaults; the subviews are null until `setup` has run. A stored
// size that is not above 0 counts as no preference and gives the default size.
QKCodeView::QKCodeView(graphics::Rect frame, foundation::UserDefaults& defaults)
    : appkit::View(frame)
    , m_defaults(defaults)
    , m_currentFont(graphics::Font::named(kEditorFontName, defaults.doubleForKey(QKCodeEditorFontSize) > 0 ? defaults.doubleForKey(QKCodeEditorFontSize)
                                                                                                         : kDefaultEditorFontSize))
{
}

QKCodeView::~QKCodeView()
{
    // The text view was given a pointer to this view and is shared, so someone else may hold it
    // longer. It has to drop that pointer before this view is gone.
    if (m_textView)
        m_textView->detachFromCodeView();
    // The defaults outlive the view and their handlers capture `this`, so a token left registered
    // would call into a destroyed object.
    for (foundation::UserDefaults::ObserverToken token : m_defaultsObservers)
        m_defaults.removeObserver(token);
}

// Creates the scroll view, ruler and text view, in that order, since the ruler takes the scroll
// view and the text view takes its content size. `update` dereferences all three, so it can run
// only once they exist.
void QKCodeView::setup()
{
    const graphics::Color background = graphics::colorWithHexColorString("19191B");
    setAutoresizesSubviews(true);

    m_scrollView = std::make_shared<QKOverlayScrollView>(bounds());
    m_scrollView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    m_scrollView->contentView()->setAutoresizesSubviews(true);
    m_scrollView->setScrollerStyle(appkit::ScrollerStyle::Overlay);
    m_scrollView->setHasVerticalScroller(true);
    m_scrollView->setHasHorizontalScroller(true);
    m_scrollView->setAutohidesScrollers(true);
    m_scrollView->setBackgroundColor(background);

    m_ruler = std::make_shared<QKCodeLineNumberRulerView>(m_scrollView.get(), appkit::RulerOrientation::Vertical);
    m_ruler->defaultWidth = lineNumberViewWidth;
    m_scrollView->setVerticalRulerView(m_ruler);
    m_scrollView->setHasVerticalRuler(true);
    m_scrollView->setRulersVisible(true);

    const graphics::Size content = m_scrollView->contentSize();
    m_textView = std::make_shared<QKCodeTextView>(this, graphics::Rect { 0, 0, content.width, content.height });
    // Only the width follows the scroll view. The height belongs to the text, and
    // `scrollToLineRange` has it fitted before it measures.
    m_textView->setAutoresizingMask(appkit::ViewWidthSizable);
    m_textView->setInsertionPointColor(graphics::Color::rgba(0.29, 0.58, 0.95, 1));
    m_textView->setEditable(true);
    // Plain text: syntax colours are drawn, not stored, and a copy offers the text alone.
    m_textView->setRichText(false);
    m_textView->setBackgroundColor(background);
    m_textView->setAllowsUndo(true);
    m_textView->setIndentNewLinesAutomatically(true);
    m_textView->setIndentBracesAutomatically(true);

    m_syntaxColouringDelegate = std::make_unique<QKSyntaxColoringDelegate>();
    m_textActionsDelegate = std::make_unique<QKTextActionsDelegate>();
    update();

    m_scrollView->setDocumentView(m_textView);
    m_ruler->setClientView(m_textView.get());
    addSubview(m_scrollView);
    // The two observers below depend on these switches: resizing is heard from the scroll view's
    // frame, scrolling from the clip view's bounds.
    m_scrollView->setPostsFrameChangedNotifications(true);
    m_scrollView->contentView()->setPostsBoundsChangedNotifications(true);

    // Each observer names its sender, so another open editor's resize, scroll or edit does not run
    // this view's handlers.
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    m_observers.emplace_back(center, center.addObserver(appkit::ViewFrameDidChangeNotification, m_scrollView.get(),
                                                        [this](const foundation::Notification&) { handleTextViewFrameDidChange(); }));
    m_observers.emplace_back(center, center.addObserver(appkit::ViewBoundsDidChangeNotification, m_scrollView->contentView(),
                                                        [this](const foundation::Notification&) { handleTextContentViewBoundsDidChange(); }));
    m_observers.emplace_back(center, center.addObserver(QKCodeTextViewTextDidChangeNotification, m_textView.get(),
                                                        [this](const foundation::Notification&) { handleTextDidChange(); }));
}

// Every view on the same defaults observes the same keys, so a zoom in one editor reaches the
// others as well. The handlers ignore the value passed to them and read the defaults again.
void QKCodeView::setupNotifications()
{
    auto observe = [this](const char* key, void (QKCodeView::*handler)()) {
        m_defaultsObservers.push_back(m_defaults.addObserver(key, [this, handler](const std::string&, const foundation::Json&) { (this->*handler)(); }));
    };
    observe(QKCodeEditorFontSize, &QKCodeView::fontSizeDidChange);
    observe(QKCodeEditorShowInvisibles, &QKCodeView::showInvisiblesDidChange);
    observe(QKCodeEditorAutoCloseCharactersEnabledWrapper, &QKCodeView::autoCloseCharactersEnabledDidChange);
}

// Can be called repeatedly: it sets the whole look again from `m_currentFont`, the defaults and
// the public size fields. After changing `lineHeight` or `lineNumberViewWidth`, call it to make
// them take effect. It leaves the colouring watermark alone.
void QKCodeView::update()
{
    m_textView->setFont(m_currentFont);
    m_textView->setTextContainerInset(graphics::Size { 10, 10 });
    m_textView->setShowInvisibleCharacters(m_defaults.boolForKey(QKCodeEditorShowInvisibles));

    // Asks for the object first because a plain bool read cannot tell a stored false from a
    // missing key. A missing key means enabled and is written back, so an update set off by that
    // write finds a value and takes the first branch.
    if (std::optional<foundation::Json> stored = m_defaults.objectForKey(QKCodeEditorAutoCloseCharactersEnabledWrapper)) {
        m_textView->setAutoCloseCharactersEnabled(m_defaults.boolForKey(QKCodeEditorAutoCloseCharactersEnabledWrapper));
    } else {
        m_textView->setAutoCloseCharactersEnabled(true);
        m_defaults.setBool(QKCodeEditorAutoCloseCharactersEnabledWrapper, true);
    }

    // The factor is a 32-bit float widened to double, so 10 pt gives 13 and 15 pt gives 20.
    const double pointSize = m_currentFont.pointSize();
    graphics::ParagraphStyle style;
    // Minimum and maximum are equal, so every line gets the same height whatever glyphs it holds.
    // At 12 pt, 12 * 1.4 = 16.8 is floored to 16, and the spacing is a quarter of that, 4.
    style.minimumLineHeight = std::floor(pointSize * double(lineHeight));
    style.maximumLineHeight = style.minimumLineHeight;
    style.lineSpacing = style.maximumLineHeight * 0.25;
    m_textView->setDefaultParagraphStyle(style);

    m_textView->setTextColor(graphics::Color::white());
    m_textView->setSelectedTextBackgroundColor(graphics::colorWithHexColorString("363636"));
    // Invisible characters are drawn smaller than the text, rounded up to whole points: at 12 pt,
    // 12 * 0.78 = 9.36 gives 10.
    m_textView->setInvisibleCharacterAttributes(QKCodeTextView::InvisibleCharacterLook {
        m_currentFont.withSize(std::ceil(pointSize * 0.78)), graphics::colorWithHexColorString("414141") });

    m_ruler->defaultWidth = lineNumberViewWidth;
    m_ruler->reset();
    m_scrollView->tile();
}

// --- Preferences -------------------------------------------------------------------------------

void QKCodeView::showInvisiblesDidChange()
{
    m_textView->setShowInvisibleCharacters(m_defaults.boolForKey(QKCodeEditorShowInvisibles));
    update();
}

void QKCodeView::autoCloseCharactersEnabledDidChange()
{
    m_textView->setAutoCloseCharactersEnabled(m_defaults.boolForKey(QKCodeEditorAutoCloseCharactersEnabledWrapper));
    update();
}

void QKCodeView::fontSizeDidChange()
{
    const double stored = m_defaults.doubleForKey(QKCodeEditorFontSize);
    // Starts from the text view's font, so its typeface is kept and only the size changes.
    // `update` then sets the result on the text view, which is why the member is assigned first.
    m_currentFont = m_textView->font().withSize(stored > 0 ? stored : kDefaultEditorFontSize);
    update();
    // The new size moves every line: colour the visible text again from its top.
    m_syntaxColoringLocation = 0;
    updateSyntaxColoring();
}

// Does not touch `m_currentFont`. The new size comes back through `fontSizeDidChange`, the same
// path as a change made by another editor.
void QKCodeView::storeFontSize(double size)
{
    m_defaults.setDouble(QKCodeEditorFontSize, static_cast<float>(size));
    m_defaults.synchronize();
}

void QKCodeView::increaseFontSize()
{
    // The limit is tested on the size after the step: with a maximum of 28, going from 27 to 28 is
    // allowed, while 28 beeps and stores nothing.
    const double size = m_currentFont.pointSize() + 1;
    if (size > maximumFontSize) {
        appkit::beep();
        return;
    }
    storeFontSize(size);
}

void QKCodeView::decreaseFontSize()
{
    const double size = m_currentFont.pointSize() - 1;
    if (size < minimumFontSize) {
        appkit::beep();
        return;
    }
    storeFontSize(size);
}

void QKCodeView::resetFontSize() { storeFontSize(kDefaultEditorFontSize); }

// Uses the same bounds as the zoom methods, so an enabled item does not end in a beep. Names not
// listed here, "showFindBar:" among them, are reported as enabled.
bool QKCodeView::validateAction(const appkit::Selector& action) const
{
    const double size = m_currentFont.pointSize();
    if (action == "increaseFontSize:" || action == "menuLarger:")
        return size + 1 <= maximumFontSize;
    if (action == "decreaseFontSize:" || action == "menuSmaller:")
        return size - 1 >= minimumFontSize;
    if (action == "resetFontSize:" || action == "menuReset:")
        return size != kDefaultEditorFontSize;
    // The bar is kept after it closes, so find next and previous stay available while it holds a
    // search string. Before its first use there is no bar and both are off.
    if (action == "findNext:" || action == "findPrevious:")
        return m_findBar && !m_findBar->searchString().empty();
    return true;
}

// --- Find bar ----------------------------------------------------------------------------------

void QKCodeView::showFindBar()
{
    if (!m_findBar) {
        m_findBar = FindBar::make(graphics::Rect { 0, 0, bounds().width(), FindBar::kHeight }, *m_textView);
        m_findBar->onClose = [this] { closeFindBar(); };
    }
    // The layout is changed only when the bar is not already in the view; an open bar just gets
    // `begin` again.
    if (!isFindBarShown()) {
        const graphics::Rect area = bounds();
        // The y axis points up here, so the bar's origin is the height left below it. In an area
        // 600 high, a bar of 30 would sit at y = 570 and the code would keep 0 to 570. In a view
        // lower than the bar, the bar takes all the height and the scroll view gets 0.
        const double barHeight = std::min(FindBar::kHeight, area.height());
        m_findBar->setFrame(graphics::Rect { 0, area.height() - barHeight, area.width(), barHeight });
        m_scrollView->setFrame(graphics::Rect { 0, 0, area.width(), area.height() - barHeight });
        addSubview(m_findBar);
    }
    m_findBar->begin();
}

// Removing the bar from its superview is what makes `isFindBarShown` false, so a second call
// returns at once. The scroll view then takes back the full bounds.
void QKCodeView::closeFindBar()
{
    if (!isFindBarShown())
        return;
    m_findBar->end();
    m_findBar->removeFromSuperview();
    m_scrollView->setFrame(bounds());
}

// --- Colouring ---------------------------------------------------------------------------------

void QKCodeView::handleTextDidChange()
{
    m_ruler->handleTextDidChange();
    // The text is coloured up to the watermark: an edit moves it back to the edited line, never on.
    // An edit below it (the caret out of view, a replacement further down) would otherwise mark
    // the uncoloured lines between as coloured, and they would stay white when scrolled to.
    const auto edited = static_cast<uint64_t>(std::max<int64_t>(0, m_textView->editedRange().location.value));
    m_syntaxColoringLocation = std::min(m_syntaxColoringLocation, edited);
    updateSyntaxColoring();
}

// A larger frame can reveal lines beyond the watermark without any scrolling, so a resize needs
// the colouring step too.
void QKCodeView::handleTextViewFrameDidChange()
{
    m_ruler->handleTextViewFrameDidChange();
    QKAutoCompleteController::sharedInstance().handleTextViewFrameDidChange(*m_textView);
    updateSyntaxColoring();
}

void QKCodeView::handleTextContentViewBoundsDidChange()
{
    m_ruler->handleTextContentViewBoundsDidChange();
    QKAutoCompleteController::sharedInstance().handleTextContentViewBoundsDidChange(*m_textView);
    updateSyntaxColoring();
}

// Colours from the start of the line that holds the watermark to the end of the visible text, then
// moves the watermark there. With the watermark at 500 and the visible lines ending at 2000, it
// colours from the start of the line at 500 up to 2000. Calling it when nothing new is visible is
// cheap.
void QKCodeView::updateSyntaxColoring()
{
    const Range visibleText = m_textView->visibleRange();
    const Range visible = m_textView->lineNumbersManager().lineRangeForRange(visibleText);
    if (visible.isNotFound())
        return;
    const int64_t length = m_textView->textStorage().length().value;
    // The visible lines are coloured whole, except a long line that runs on far below the view:
    // it is coloured to the end of the view, and the rest of it when it is scrolled to (its rules
    // still read all of it), so that a keystroke on a line of 100,000 characters does not hand
    // over the colours of the whole line.
    const int64_t visibleEnd = visible.end().value - visibleText.end().value > kLongLineTailColouredLater ? visibleText.end().value
                                                                                                          : visible.end().value;
    // A deletion can leave the watermark beyond the end of the text, so it is limited to the new
    // length before it is used as an offset.
    m_syntaxColoringLocation = std::min<uint64_t>(m_syntaxColoringLocation, uint64_t(length));
    // The comparison is strict on purpose. An edit at the very end of the text puts the watermark
    // level with the visible end, and that last line must still be coloured again.
    if (uint64_t(visibleEnd) < m_syntaxColoringLocation)
        return;
    // Goes back to the line's start because the rules match whole lines; from the middle of a line
    // they could miss a token that began earlier.
    const Range startLine = m_textView->lineNumbersManager().lineRangeForRange(Range { Utf16Offset(int64_t(m_syntaxColoringLocation)), Utf16Offset(0) });
    const int64_t start = startLine.isNotFound() ? int64_t(m_syntaxColoringLocation) : startLine.location.value;
    const int64_t end = std::min<int64_t>(visibleEnd, length);
    m_syntaxColoringLocation = uint64_t(end);
    if (m_syntaxColouringDelegate)
        m_syntaxColouringDelegate->textView(*m_textView, Range { Utf16Offset(start), Utf16Offset(std::max<int64_t>(0, end - start)) });
    m_textView->setNeedsDisplay(true);
    // Posted after the delegate has run, so listeners find the new colours in place. The early
    // returns above post nothing.
    foundation::NotificationCenter::defaultCenter().post(QKCodeViewTextRecolouredNotification, this);
}

// --- Action links ------------------------------------------------------------------------------

void QKCodeView::setShowActions(bool show)
{
    // Repeating the current state does nothing, so the links are not added or removed twice.
    if (show == m_showActions)
        return;
    m_showActions = show;
    if (show)
        m_textActionsDelegate->showActionsInTextView(*m_textView);
    else
        m_textActionsDelegate->hideActionsInTextView(*m_textView);
}

// --- Scrolling ---------------------------------------------------------------------------------

double QKCodeView::scrollDuration(double distance)
{
    const double d = std::abs(distance) / 300;
    return d < 1 ? double(static_cast<float>(0.6 * d + 0.2)) : double(0.8f);
}

void QKCodeView::scrollToLineIndex(int64_t lineIndex, bool animate)
{
    QKCodeLineNumbersManager& manager = m_textView->lineNumbersManager();
    const int64_t count = manager.lineCount();
    if (count <= 0)
        return;
    // An index out of range goes to the nearest line: with 50 lines, 80 becomes 49 and -3 becomes
    // 0.
    lineIndex = std::clamp<int64_t>(lineIndex, 0, count - 1);
    scrollToLineRange(manager.lineRangeForLineIndex(foundation::LineIndex(lineIndex)), animate);
}

// Puts the top of the range at the middle of the view where the text allows it. A range that is
// not found scrolls to the bottom.
void QKCodeView::scrollToLineRange(Range range, bool animate)
{
    appkit::ClipView* clip = m_scrollView->contentView();
    const double clipHeight = clip->bounds().height();
    // The line's place first: laying the text out down to it can make the text view taller (lines
    // not yet laid out count one line each until then), and the largest offset must know that.
    const std::optional<double> lineTop = range.isNotFound() ? std::nullopt : std::optional<double>(m_textView->rectForRange(range).minY());
    m_textView->sizeToFitText();
    const double maxY = std::max(0.0, m_textView->frame().height() - clipHeight);
    double y = lineTop.value_or(maxY);
    // With a view 600 high and a line at 1000, the target is 700. A line at 100 gives -200, which
    // the clamp raises to 0. A line half a view or more below the largest offset needs no shift,
    // since the clamp brings it to the bottom anyway.
    if (!range.isNotFound() && y < maxY + clipHeight * 0.5)
        y -= clipHeight * 0.5;
    y = std::clamp(y, 0.0, maxY);
    // The horizontal offset is kept, so only the vertical position moves.
    const graphics::Point current = clip->bounds().origin;
    const graphics::Point target { current.x, y };
    if (target.x == current.x && target.y == current.y)
        return;
    clip->animateBoundsOrigin(target, animate ? scrollDuration(target.y - current.y) : 0);
}

// --- Mouse -------------------------------------------------------------------------------------

void QKCodeView::setupMouseTracking()
{
    // Drops an earlier area first, so calling this again does not leave two areas that each report
    // the mouse.
    removeMouseTracking();
    m_trackingArea = std::make_shared<appkit::TrackingArea>(
        bounds(), appkit::TrackingMouseEnteredAndExited | appkit::TrackingActiveInKeyWindow | appkit::TrackingInVisibleRect, this);
    addTrackingArea(m_trackingArea);
}

void QKCodeView::removeMouseTracking()
{
    // The area is taken off the view while the pointer is still held; resetting first would leave
    // nothing to pass.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea.reset();
}

void QKCodeView::mouseEntered(const appkit::Event&)
{
    // The view is sent as the notification's object, so a listener can tell which editor the mouse
    // entered.
    foundation::NotificationCenter::defaultCenter().post(QKCodeViewMouseDidEnterNotification, this);
}

// `isOpaque` promises that nothing behind shows through, so the whole dirty rectangle has to be
// filled. The colour is the one `setup` gives the scroll view and the text view; change them
// together.
void QKCodeView::drawRect(const graphics::Rect& dirtyRect)
{
    if (graphics::Context* context = graphics::Context::current())
        context->fillRect(dirtyRect, graphics::colorWithHexColorString("19191B"));
}

} // namespace editor
