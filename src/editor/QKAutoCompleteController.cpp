/*
 * Runs the completion pop-up of a code text view, from the partial word at the caret to the text
 * written back. completeForTextView stores the word's range and original text, fetches the offers,
 * fills the list, places the window and starts an event monitor. While the pop-up is open,
 * handleEvent sees events first and moves the selection, inserts, cancels or lets them pass. The
 * stored range, original word and offer set are shared by layout and insertion, so they must
 * belong to the same text. Closing goes through completeEnd, which may be called at any time, even
 * when the pop-up is closed.
 */
#include "editor/QKAutoCompleteController.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAnchorLinkHelper.h"
#include "editor/QKAutoCompleteTableViewController.h"
#include "editor/QKAutoCompleteWindow.h"
#include "editor/QKAutoCompletePlacement.h"
#include "editor/QKAutoCompletionExtraInfoView.h"
#include "editor/QKCodeTextView.h"
#include "platform/appkit/ApplicationActivation.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ColorExtras.h"

#include <algorithm>
#include <cmath>

namespace editor {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

// Not owned here: whoever installs a controller keeps it alive, and installing null brings back
// the built-in one.
QKAutoCompleteController* g_installed = nullptr;

// The first character of a key event as a code point; 0 for none.
char32_t firstCharacter(const appkit::Event& event)
{
    const UString text = foundation::fromUtf8(event.characters);
    if (text.empty())
        return 0;
    // Text is UTF-16, so a character beyond the basic plane takes two units: 0xD83D 0xDE00 becomes
    // 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate standing alone is returned as it is.
    const char32_t first = text[0];
    if (first >= 0xD800 && first < 0xDC00 && text.size() > 1)
        return 0x10000 + ((first - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
    return first;
}

// Keys the pop-up handles, told apart by their first character or, for hosts whose arrow keys
// carry no characters, by their key code.
enum class PopUpKey { Other, Up, Down, LeftOrRight, Insertion, Escape };

PopUpKey popUpKeyOf(const appkit::Event& event)
{
    // The character is looked at before the key code, so a key that yields one of these characters
    // counts whatever its position on the keyboard. A character not listed here falls through to
    // the key code.
    switch (firstCharacter(event)) {
    case 0xF700: return PopUpKey::Up;
    case 0xF701: return PopUpKey::Down;
    case 0xF702:
    case 0xF703: return PopUpKey::LeftOrRight;
    case 0x03:
    case 0x09:
    case 0x0A:
    case 0x0D: return PopUpKey::Insertion;
    case 0x1B: return PopUpKey::Escape;
    default: break;
    }
    switch (event.keyCode) {
    case appkit::KeyCode::UpArrow: return PopUpKey::Up;
    case appkit::KeyCode::DownArrow: return PopUpKey::Down;
    case appkit::KeyCode::LeftArrow:
    case appkit::KeyCode::RightArrow: return PopUpKey::LeftOrRight;
    case appkit::KeyCode::Return:
    case appkit::KeyCode::KeypadEnter:
    case appkit::KeyCode::Tab: return PopUpKey::Insertion;
    case appkit::KeyCode::Escape: return PopUpKey::Escape;
    default: return PopUpKey::Other;
    }
}

std::optional<graphics::Image> imageForType(const std::string& type, bool active)
{
    std::optional<std::string> name = QKAutoCompleteController::imageNameForType(type, active);
    return name ? graphics::Image::named(*name) : std::nullopt;
}

} // namespace

// --- Text size cache -----------------------------------------------------------------------------

size_t QKTextSizeCache::KeyHash::operator()(const Key& key) const
{
    // Only spreads the entries: equal keys are compared whole.
    size_t hash = std::hash<std::u16string_view>()(std::u16string_view(key.text.data(), key.text.size()));
    // The shifts make the result depend on the order of the mixed values, so two equal hashes do
    // not cancel out as they would with a plain xor.
    auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    // An optional attribute is mixed in only when present. Attributes left out, such as the
    // colours, just make their keys share a hash, and the full comparison tells them apart.
    if (key.attributes.font) {
        mix(std::hash<std::string>()(key.attributes.font->fontName()));
        mix(std::hash<double>()(key.attributes.font->pointSize()));
    }
    if (key.attributes.kern)
        mix(std::hash<float>()(*key.attributes.kern));
    if (key.attributes.paragraphStyle)
        mix(std::hash<double>()(key.attributes.paragraphStyle->lineSpacing) ^ size_t(key.attributes.paragraphStyle->alignment));
    return hash;
}

std::optional<graphics::Size> QKTextSizeCache::find(const UString& text, const graphics::TextAttributes& attributes) const
{
    auto found = m_entries.find(Key { text, attributes });
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

void QKTextSizeCache::insert(const UString& text, const graphics::TextAttributes& attributes, graphics::Size size)
{
    m_entries[Key { text, attributes }] = size;
}

// --- The shared controller -----------------------------------------------------------------------

QKAutoCompleteController& QKAutoCompleteController::sharedInstance()
{
    // An installed controller wins on each call, and the built-in one is not even made until a
    // call finds none installed.
    if (g_installed)
        return *g_installed;
    // Made once, on the main thread, and kept for the life of the process.
    static QKAutoCompleteController* real = new QKAutoCompleteController();
    return *real;
}

void QKAutoCompleteController::setSharedInstance(QKAutoCompleteController* controller) { g_installed = controller; }

QKAutoCompleteController::QKAutoCompleteController(foundation::UserDefaults& defaults, std::optional<std::filesystem::path> infoResource)
    : m_defaults(defaults)
{
    // The order matters: setDefaults picks the colours and setup makes the window, and update then
    // needs both to paint the window's layer.
    setDefaults();
    setup();
    update();
    parseAutocompleteInfo(infoResource);
}

QKAutoCompleteController::~QKAutoCompleteController()
{
    // The monitor and the observers call back into this object, so they go before its members do.
    // The window is detached directly rather than through completeEnd, which would also move the
    // keyboard focus.
    endEventMonitor();
    m_textViewWindowObserver.reset();
    m_observers.clear();
    if (appkit::Window* parent = m_window->parentWindow())
        parent->removeChildWindow(*m_window);
}

void QKAutoCompleteController::setDefaults()
{
    windowColor = graphics::colorWithHexColorString("151619");
    backgroundActiveColor = graphics::colorWithHexColorString("232324");
    autoCompleteWordColor = graphics::colorWithHexColorString("777777");
    autoCompleteWordActiveColor = graphics::colorWithHexColorString("CCCCCC");
    autoCompleteTypeNormalColor = graphics::colorWithHexColorString("666666");
    borderColor = graphics::colorWithHexColorString("272729");
    selectedIconForType = [](const std::string& type) { return imageForType(type, true); };
    tintedIconForType = [](const std::string& type) { return imageForType(type, false); };
}

void QKAutoCompleteController::setup()
{
    m_window = std::make_unique<QKAutoCompleteWindow>();
    m_tableViewController = QKAutoCompleteTableViewController::make(*this);
    m_window->backgroundView().addSubview(m_tableViewController->sharedScrollView());
    m_extraInfoView = QKAutoCompletionExtraInfoView::make(m_defaults);
    m_window->backgroundView().addSubview(m_extraInfoView);

    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // All three observers share this handler. It may run while the pop-up is closed, since
    // completeEnd then leaves the focus alone.
    auto close = [this](const foundation::Notification&) { completeEnd(); };
    m_observers.emplace_back(center, center.addObserver(appkit::WindowDidResignKeyNotification, m_window.get(), close));
    // The null sender takes the notification from any object, whereas the key-window observer
    // above listens to the pop-up's own window only.
    m_observers.emplace_back(center, center.addObserver(appkit::ApplicationDidBecomeActiveNotification, nullptr, close));
    m_observers.emplace_back(center, center.addObserver(appkit::ApplicationWillResignActiveNotification, nullptr, close));
}

void QKAutoCompleteController::update()
{
    appkit::Layer* layer = m_window->backgroundView().layer();
    layer->backgroundColor = windowColor;
    layer->cornerRadius = borderRadius;
    layer->borderWidth = borderWidth;
    layer->borderColor = borderColor;
}

void QKAutoCompleteController::parseAutocompleteInfo(const std::optional<std::filesystem::path>& resource)
{
    // A path given by the caller replaces the bundled file and is not a first try: when it cannot
    // be read, the bundle is not consulted.
    std::optional<std::filesystem::path> path = resource ? resource : foundation::Bundle::main().pathForResource("QKAutocompleteInfo", "json");
    if (!path)
        return;
    std::optional<std::string> text = foundation::FileManager::readFile(*path);
    if (!text)
        return;
    try {
        foundation::Json parsed = foundation::Json::parse(*text);
        // The table is replaced only by a JSON object. After a missing file, a parse error or
        // another kind of value it stays as it was, and the pop-up works on without these
        // descriptions.
        if (parsed.is_object())
            m_autocompleteInfo = std::move(parsed);
    } catch (const foundation::Json::exception& error) {
        foundation::printToConsole("Autocomplete JSON parse error: %s\n", error.what());
    }
}

// --- Descriptions and icons ----------------------------------------------------------------------

std::optional<std::string> QKAutoCompleteController::descriptionForCodeTypeID(const std::string& codeTypeID) const
{
    // Walks the table one dotted component at a time: "layer.opacity" goes to the entry "layer",
    // then to "opacity" inside it, then to that entry's "description". Components are matched
    // exactly, without the shortening that the documentation anchors use.
    const foundation::Json* node = &m_autocompleteInfo;
    size_t start = 0;
    while (true) {
        const size_t dot = codeTypeID.find('.', start);
        const std::string part = codeTypeID.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Only the root can fail this test, when no table was loaded; each later node was checked
        // before the walk moved to it.
        if (!node->is_object())
            return std::nullopt;
        auto found = node->find(part);
        // A last component without an entry of its own takes the "*" entry of its type, which
        // describes members known only to the program (the layers of an imported design).
        if ((found == node->end() || !found->is_object()) && dot == std::string::npos)
            found = node->find("*");
        // A missing component in the middle of the path ends the search, because the "*" entry
        // stands in for the last one only.
        if (found == node->end() || !found->is_object())
            return std::nullopt;
        node = &*found;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    auto description = node->find("description");
    if (description == node->end() || !description->is_string())
        return std::nullopt;
    return description->get<std::string>();
}

std::optional<std::string> QKAutoCompleteController::imageNameForType(const std::string& type, bool active)
{
    static const std::map<std::string, std::string> names {
        { "Array", "icon-ac-array" }, { "Boolean", "icon-ac-boolean" }, { "Function", "icon-ac-function" },
        { "Language", "icon-ac-language" }, { "Number", "icon-ac-number" }, { "Object", "icon-ac-object" },
        { "String", "icon-ac-string" }, { "Layer", "icon-ac-layer" },
    };
    auto found = names.find(type);
    if (found == names.end())
        return std::nullopt;
    // "Layer" gives "icon-ac-layer", or "icon-ac-layer-active" for the selected row. The names are
    // case-sensitive, and a type outside the table has no icon.
    return active ? found->second + "-active" : found->second;
}

// --- Sizes ---------------------------------------------------------------------------------------

double QKAutoCompleteController::editorFontSize() const
{
    // A stored size of 0 or less counts as none, as it does for the editor itself.
    const double size = m_defaults.doubleForKey(QKCodeEditorFontSize);
    return size > 0 ? size : kDefaultEditorFontSize;
}

// Grows by half a point per point of font size: size 9 gives 6 and size 12 gives 7.5.
double QKAutoCompleteController::columnMargin() const { return (editorFontSize() - 9) * 0.5 + 6; }

graphics::Point QKAutoCompleteController::windowOffset() const
{
    const double size = editorFontSize();
    // A larger font moves the window further sideways but less vertically: size 12 gives 8 and
    // about 10.1, size 28 gives 16.96 and 0, and beyond 28 the vertical part turns negative.
    return { (size - 12) * 0.56 + 8, (28 - size) / 19 * 12 };
}

double QKAutoCompleteController::autocompletedescriptionViewHeight() const { return m_tableViewController->rowHeight() + 4; }

graphics::Size QKAutoCompleteController::sizeForString(const UString& text, const graphics::TextAttributes& attributes)
{
    if (std::optional<graphics::Size> cached = m_textSizeCache.find(text, attributes))
        return *cached;
    // The huge box keeps the text from wrapping, so the result is its natural size on one line.
    // Measuring is done once per text and attributes; calculateContentSize asks for every offer at
    // each layout.
    const graphics::Size size = graphics::AttributedString(text, attributes).boundingRect({ 1e7, 1e7 }, 0).size;
    m_textSizeCache.insert(text, attributes, size);
    return size;
}

// More than a query: it also sets the widths of the list's columns and lays them out. layout
// therefore calls it each time, before it places the window.
graphics::Size QKAutoCompleteController::calculateContentSize()
{
    const double margin = columnMargin();
    const graphics::TextAttributes& attributes = m_tableViewController->normalTextAttributes();
    float wordWidth = 0;
    float typeWidth = 0;
    // All offers are measured, not just the rows in view, so the width does not jump as the list
    // scrolls.
    for (const QKAutoCompletion& offer : m_autoCompletionSet.completions) {
        wordWidth = std::max(wordWidth, float(sizeForString(foundation::fromUtf8(offer.word), attributes).width));
        typeWidth = std::max(typeWidth, float(sizeForString(foundation::fromUtf8(offer.type), attributes).width));
    }
    QKAutoCompleteTableViewController& list = *m_tableViewController;
    // The word column has a floor of 200. With a margin of 7.5, a widest word of 80 and a widest
    // type of 40, the columns are 200 and 47.5, and without icons the window is 200 + 47.5 + 15 =
    // 262.5, rounded up to 263.
    list.completionWordColumn().width = std::max(wordWidth + margin, 200.0);
    list.completionTypeColumn().width = typeWidth + margin;
    const double iconWidth = list.completionTypeIconColumn() ? list.completionTypeIconColumn()->width : 0;
    list.layoutColumns();

    const double width = list.completionWordColumn().width + list.completionTypeColumn().width + iconWidth + 2 * margin;
    // Rows beyond the maximum are reached by scrolling and add no height. The description strip is
    // counted in the height whether or not the selected offer has a description.
    const size_t rows = std::min<size_t>(m_autoCompletionSet.completions.size(), maximumVisibleResults);
    const double height = list.rowHeight() * double(rows) + autocompletedescriptionViewHeight();
    return { std::ceil(width), std::ceil(height) };
}

// --- Opening and closing -------------------------------------------------------------------------

bool QKAutoCompleteController::isVisible() const { return m_window->isVisible(); }

std::shared_ptr<QKCodeTextView> QKAutoCompleteController::textView() const { return m_textView.lock(); }

std::shared_ptr<QKCodeTextView> QKAutoCompleteController::liveTextView()
{
    std::shared_ptr<QKCodeTextView> view = m_textView.lock();
    // The view is held weakly and can go while the pop-up is open. completeEnd locks the pointer
    // itself and does not call this method, because the window is still visible at that point and
    // the two would call each other without end.
    if (!view && isVisible())
        completeEnd();
    return view;
}

void QKAutoCompleteController::completeForTextView(QKCodeTextView& textView)
{
    // A pop-up still attached to another view's window is detached first, so that it does not stay
    // a child of the wrong window.
    if (m_textView.lock().get() != &textView)
        removeChildWindow();
    if (textView.string().empty()) {
        completeEnd();
        return;
    }
    m_textView = std::static_pointer_cast<QKCodeTextView>(textView.weakReference().lock());
    m_currentRangeForUserCompletion = textView.rangeForUserCompletion();
    const Range range = m_currentRangeForUserCompletion;
    const UString& text = textView.string();
    // The range comes from the text view and is checked before use: a start beyond the text would
    // make substr throw, and the same range is later used to write the completion.
    if (range.location == foundation::kNotFound || range.location.value < 0 || range.end().value > int64_t(text.size())) {
        completeEnd();
        return;
    }
    // Kept so that a cancel can write back exactly what the user had typed.
    m_originalWord = text.substr(size_t(range.location.value), size_t(range.length.value));

    updateCompletions();
    if (m_autoCompletionSet.completions.empty()) {
        completeEnd();
        return;
    }
    // The table must know the new offers before a row is selected, and layout needs that selection
    // to choose the description. Only then is the window shown, already at its final place and
    // size.
    m_tableViewController->reloadData();
    updateSelection();
    m_tableViewController->makeRowVisible(0);

    layout();
    addChildWindow();
    m_window->orderFront();
    m_window->makeFirstResponder(&m_tableViewController->tableView());
    // Has no effect when the monitor is already running, so this method can be called again to
    // refresh an open pop-up.
    startEventMonitor();
}

void QKAutoCompleteController::updateCompletions()
{
    // When the text view is gone, the previous set stays and the pop-up has been closed.
    if (std::shared_ptr<QKCodeTextView> view = liveTextView())
        m_autoCompletionSet = view->completionSetForPartialWordRange(m_currentRangeForUserCompletion, nullptr);
}

void QKAutoCompleteController::updateSelection()
{
    appkit::TableView& table = m_tableViewController->tableView();
    // Only the presence of a selection counts here, and it selects the first row. With -1 no row
    // is selected, and handleEvent then leaves Return and Tab to the text view.
    if (m_autoCompletionSet.selection) {
        selectedRow = 0;
        table.selectRow(0);
    } else {
        selectedRow = -1;
        table.selectRow(-1);
    }
}

void QKAutoCompleteController::completeEnd()
{
    // Read before anything is taken down, since the focus decision below depends on the state the
    // pop-up was in when the call came.
    const bool wasVisible = isVisible();
    endEventMonitor();
    removeChildWindow();
    // Only a closing pop-up hands the keys back: a close request while it is closed must not move
    // the focus from wherever the user put it.
    if (wasVisible)
        if (std::shared_ptr<QKCodeTextView> view = m_textView.lock())
            if (appkit::Window* window = view->window())
                window->makeFirstResponder(view.get());
    m_window->orderOut();
}

void QKAutoCompleteController::listFontSizeDidChange()
{
    // The font is part of each cache key, so old entries could not give a wrong size, but after
    // the change they would only take up room. The pop-up closes because its placement was
    // computed for the old size.
    clearTextSizeCache();
    completeEnd();
}

void QKAutoCompleteController::addChildWindow()
{
    std::shared_ptr<QKCodeTextView> view = m_textView.lock();
    appkit::Window* parent = view ? view->window() : nullptr;
    if (!parent)
        return;
    // On a refresh in the same window the attachment is left alone; otherwise the old parent lets
    // go first, so the pop-up has one parent at a time.
    if (m_window->parentWindow() != parent) {
        if (appkit::Window* previous = m_window->parentWindow())
            previous->removeChildWindow(*m_window);
        parent->addChildWindow(*m_window);
    }
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Replaces the observer of an earlier parent, so only the current parent losing key status
    // closes the pop-up.
    m_textViewWindowObserver.emplace(center, center.addObserver(appkit::WindowDidResignKeyNotification, parent, [this](const foundation::Notification&) {
        completeEnd();
    }));
}

void QKAutoCompleteController::removeChildWindow()
{
    // The parent is the window the pop-up was attached to, whether or not its text view is still there.
    if (appkit::Window* parent = m_window->parentWindow())
        parent->removeChildWindow(*m_window);
    m_textViewWindowObserver.reset();
}

void QKAutoCompleteController::handleUpdate()
{
    if (!isVisible())
        return;
    std::shared_ptr<QKCodeTextView> view = liveTextView();
    if (!view)
        return;
    const Range visible = view->visibleRange();
    const Utf16Offset location = m_currentRangeForUserCompletion.location;
    // The start of the word decides, and the end of the visible range is exclusive: with 50
    // characters visible from 100, a word at 149 keeps the pop-up and one at 150 closes it.
    if (location >= visible.location && location < visible.location + visible.length)
        layout();
    else
        completeEnd();
}

// --- Placement -----------------------------------------------------------------------------------

void QKAutoCompleteController::layout()
{
    std::shared_ptr<QKCodeTextView> view = liveTextView();
    if (!view)
        return;
    graphics::Rect r = view->rectForRange(m_currentRangeForUserCompletion);
    const double m = view->defaultParagraphStyle().minimumLineHeight;
    const double p = view->font().pointSize();
    // The height becomes the midpoint between minimum line height and font size: 20 and 12 give
    // 16. This leaves out half of the line's extra space when the window is placed against the
    // word.
    r.size.height = m - (m - p) / 2;
    r = r.integral();

    QKAutoCompletePlacementInput input;
    if (appkit::Window* window = view->window())
        input.wordOnScreen = window->convertRectToScreen(view->convertRectToView(r, nullptr));
    input.textContainerOrigin = view->textContainerOrigin();
    input.windowOffset = windowOffset();
    input.fontPointSize = p;
    input.contentSize = calculateContentSize();
    input.descriptionHeight = autocompletedescriptionViewHeight();
    input.borderWidth = borderWidth;

    std::optional<std::string> anchor;
    std::optional<std::string> ownDescription;
    // The row may be -1 for no selection, or lie past the end after the set was replaced by a
    // shorter one; both count as no description.
    if (selectedRow >= 0 && size_t(selectedRow) < m_autoCompletionSet.completions.size()) {
        const QKAutoCompletion& offer = m_autoCompletionSet.completions[size_t(selectedRow)];
        anchor = offer.codeTypeID;
        // A product constructor is looked up by its own name, such as "ScrollComponent", instead
        // of by its type id.
        if (offer.type == "constructor" && QKAnchorLinkHelper::isVorlenConstructor(offer.word))
            anchor = offer.word;
        ownDescription = offer.description;
    }
    // An empty id counts as none; otherwise the description area would be shown with nothing in
    // it.
    if (anchor && anchor->empty())
        anchor.reset();
    input.hasDescription = anchor || ownDescription;
    const QKAutoCompletePlacement placement = placeAutoCompleteWindow(input);

    m_extraInfoView->borderAtBottom = placement.above;
    m_extraInfoView->setFrame(placement.descriptionFrame);
    if (!input.hasDescription) {
        // The text and anchor are cleared as well as hidden, so nothing of the previous offer
        // stays behind.
        m_extraInfoView->setDescription("", std::nullopt);
        m_extraInfoView->setHidden(true);
    } else {
        // The offer's own description comes first, then the table's, and last the anchor text
        // itself. Dereferencing the anchor is valid here: without an own description,
        // hasDescription can only be true because there is an anchor.
        const std::string text = ownDescription ? *ownDescription : descriptionForCodeTypeID(*anchor).value_or(*anchor);
        m_extraInfoView->setDescription(text, anchor);
        m_extraInfoView->setHidden(false);
    }
    m_window->setFrame(placement.windowFrame, true);
    m_tableViewController->scrollView().setFrame(placement.listFrame);
}

// --- Keys, mouse and insertion -------------------------------------------------------------------

void QKAutoCompleteController::startEventMonitor()
{
    // One monitor at most: a second would handle each key twice, and the first could no longer be
    // removed.
    if (m_eventMonitor)
        return;
    m_eventMonitor = appkit::Application::shared().addLocalMonitorForEvents([this](const appkit::Event& event) { return handleEvent(event); });
}

void QKAutoCompleteController::endEventMonitor()
{
    if (!m_eventMonitor)
        return;
    appkit::Application::shared().removeMonitor(*m_eventMonitor);
    m_eventMonitor.reset();
}

bool QKAutoCompleteController::handleEvent(const appkit::Event& event)
{
    const bool mouseDown = event.type == appkit::EventType::LeftMouseDown || event.type == appkit::EventType::RightMouseDown;
    // Keys pressed in quick succession (one goes down before the last is let go) reach the monitor
    // before the refresh that the previous character scheduled has run: the list and the partial
    // word's range would still be those of the text before it, and Return would write the old
    // choice over the old range, leaving the new character behind it. The refresh runs first; when
    // it leaves nothing to offer the pop-up has closed and the event goes on as usual.
    if (mouseDown || event.type == appkit::EventType::KeyDown) {
        if (std::shared_ptr<QKCodeTextView> view = m_textView.lock(); view && view->hasPendingAutoComplete()) {
            view->completeIfPending();
            if (!isVisible())
                return false;
        }
    }
    if (mouseDown) {
        // A click in the pop-up goes on to the list. One anywhere else restores the typed word,
        // closes the pop-up and is used up by that.
        if (event.window == m_window.get())
            return false;
        updateTextViewWithMovement(QKTextMovementCancel, false);
        return true;
    }
    if (event.type != appkit::EventType::KeyDown)
        return false;

    QKAutoCompleteTableViewController& list = *m_tableViewController;
    const bool rowSelected = list.tableView().selectedRow() >= 0;
    const PopUpKey key = popUpKeyOf(event);
    switch (key) {
    case PopUpKey::Up:
    case PopUpKey::Down:
        if (key == PopUpKey::Up)
            list.moveUpSelection();
        else
            list.moveDownSelection();
        updateTextViewWithMovement(key == PopUpKey::Up ? QKTextMovementUp : QKTextMovementDown, false);
        // Copied from the table before layout, which takes the description from this field and not
        // from the table.
        selectedRow = list.tableView().selectedRow();
        layout();
        return true;
    case PopUpKey::LeftOrRight:
        // With a row selected the arrow only cancels and is used up. Without one the pop-up closes
        // and the arrow still moves the caret.
        if (rowSelected) {
            updateTextViewWithMovement(QKTextMovementCancel, false);
            return true;
        }
        completeEnd();
        return false;
    case PopUpKey::Insertion:
        // Return or Tab belongs to the text view when no row is selected or the Alternate key is
        // held, so a line break can still be typed while the pop-up is open.
        if (!rowSelected || (event.modifierFlags & appkit::AlternateKeyMask))
            return false;
        list.clickItem();
        return true;
    case PopUpKey::Escape:
        if (rowSelected) {
            updateTextViewWithMovement(QKTextMovementCancel, false);
            return true;
        }
        // The escape character can also come from another key, such as Control-[. With no row
        // selected, only the real Escape key is used up here.
        if (event.keyCode == appkit::KeyCode::Escape) {
            completeEnd();
            return true;
        }
        return false;
    case PopUpKey::Other:
        break;
    }
    // The key itself goes on to the text view. Selected text is removed first, and the offers are
    // fetched again so that they match the text without it.
    if (rowSelected) {
        if (std::shared_ptr<QKCodeTextView> view = liveTextView()) {
            if (view->selectedRange().length.value > 0)
                view->insertText(UString());
            updateCompletions();
        }
    }
    return false;
}

void QKAutoCompleteController::selectCurrent() { updateTextViewWithMovement(QKTextMovementOther, true); }

void QKAutoCompleteController::updateTextViewWithMovement(int64_t movement, bool isFinal)
{
    const int row = m_tableViewController->tableView().selectedRow();
    // The fallback for a cancel and for a row outside the set: the typed word is written back
    // unchanged.
    UString word = m_originalWord;
    if (movement != QKTextMovementCancel && row >= 0 && size_t(row) < m_autoCompletionSet.completions.size())
        word = foundation::fromUtf8(m_autoCompletionSet.completions[size_t(row)].word);
    // Moving through the list is neither a cancel nor final, so it leaves the text alone.
    if (movement != QKTextMovementCancel && !isFinal)
        return;
    std::shared_ptr<QKCodeTextView> view = liveTextView();
    if (!view)
        return;
    // A copy, so that the insertion and the caret use the same range even if the edit leads to the
    // member being set anew.
    const Range range = m_currentRangeForUserCompletion;
    view->insertCompletion(word, range, movement, isFinal);
    // The caret goes to the end of the written word, counted in UTF-16 units: "opacity" written at
    // 10 puts it at 17, however long the replaced part was.
    view->setSelectedRange({ range.location + Utf16Offset(int64_t(word.size())), Utf16Offset(0) });
    completeEnd();
}

} // namespace editor
