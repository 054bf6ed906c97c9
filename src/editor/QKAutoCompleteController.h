#pragma once
// The completion pop-up of every editor in the process: one borderless child window under (or
// above) the word being typed, holding the list of offers and a one-line description of the
// selected offer with a link into the documentation.
//
// It asks the text view for the partial word's range and for the offers, places and sizes the
// window, takes the arrows, Return, Enter, Tab and Escape through an application-local event
// monitor while it shows, and writes to the text only on a final choice (Return, Enter, Tab, a
// click on a row: the chosen word) or a cancel (Escape, Left or Right Arrow, a click outside: the
// partial word as it was). Moving through the list never changes the text.
//
// The text view being completed is held weakly: when it goes while the pop-up shows, the next
// thing that would use it closes the pop-up instead.

#include "editor/QKAutoCompleteListSource.h"
#include "editor/QKAutoCompletion.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UString.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace appkit { struct Event; }

namespace editor {

class QKCodeTextView;
class QKAutoCompleteWindow;
class QKAutoCompleteTableViewController;
class QKAutoCompletionExtraInfoView;

// Text sizes keyed by the text and its attributes themselves: two different keys never share an
// entry, however their hashes fall.
class QKTextSizeCache {
public:
    std::optional<graphics::Size> find(const foundation::UString& text, const graphics::TextAttributes& attributes) const;
    void insert(const foundation::UString& text, const graphics::TextAttributes& attributes, graphics::Size size);
    void clear() { m_entries.clear(); }
    size_t size() const { return m_entries.size(); }

private:
    struct Key {
        foundation::UString text;
        graphics::TextAttributes attributes;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, graphics::Size, KeyHash> m_entries;
};

// The look (`QKAutoCompleteLook`) is the controller's own: set its members on the controller.
class QKAutoCompleteController : public QKAutoCompleteLook, public QKAutoCompleteListSource {
public:
    // The controller of the process: an installed one (`setSharedInstance`), else the real one,
    // made on first use over the standard user defaults and the main bundle's info resource.
    static QKAutoCompleteController& sharedInstance();
    // Installs another controller (main thread); null goes back to the real one.
    static void setSharedInstance(QKAutoCompleteController* controller);

    // `defaults` (the editor font size) must outlive the controller. The descriptions are read
    // from `infoResource`; none: the main bundle's "QKAutocompleteInfo.json".
    explicit QKAutoCompleteController(foundation::UserDefaults& defaults = foundation::UserDefaults::standard(),
                                      std::optional<std::filesystem::path> infoResource = std::nullopt);
    virtual ~QKAutoCompleteController();
    QKAutoCompleteController(const QKAutoCompleteController&) = delete;
    QKAutoCompleteController& operator=(const QKAutoCompleteController&) = delete;

    // Whether the pop-up's window is on screen.
    virtual bool isVisible() const;
    // Opens or refreshes the pop-up for `textView`.
    virtual void completeForTextView(QKCodeTextView& textView);
    // Closes the pop-up; nothing when it is closed. The view is not looked at.
    virtual void completeEnd(QKCodeTextView&) { completeEnd(); }
    void completeEnd();
    virtual void handleTextViewFrameDidChange(QKCodeTextView&) { handleUpdate(); }
    virtual void handleTextContentViewBoundsDidChange(QKCodeTextView&) { handleUpdate(); }
    // Inserts the selected offer (a click on a row, Return, Enter, Tab).
    void selectCurrent();

    QKAutoCompleteWindow& window() const { return *m_window; }
    // The text view being completed; null when there is none or it has gone.
    std::shared_ptr<QKCodeTextView> textView() const;
    QKAutoCompleteTableViewController& tableViewController() const { return *m_tableViewController; }
    QKAutoCompletionExtraInfoView& extraInfoView() const { return *m_extraInfoView; }
    const QKAutoCompletionSet& autoCompletionSet() const override { return m_autoCompletionSet; }
    const foundation::UString& originalWord() const { return m_originalWord; }
    foundation::Range currentRangeForUserCompletion() const override { return m_currentRangeForUserCompletion; }
    foundation::UserDefaults& defaults() const override { return m_defaults; }
    const QKAutoCompleteLook& look() const override { return *this; }

    unsigned maximumVisibleResults = 8;
    int selectedRow = -1;

    const foundation::Json& autocompleteInfo() const { return m_autocompleteInfo; }
    // The "description" of the object reached by walking the info one dotted component at a time.
    std::optional<std::string> descriptionForCodeTypeID(const std::string& codeTypeID) const;
    static std::optional<std::string> imageNameForType(const std::string& type, bool active);

    // Sizes, from the editor font size (12 when none is stored).
    double editorFontSize() const override;
    double columnMargin() const override;
    graphics::Point windowOffset() const;
    double autocompletedescriptionViewHeight() const;
    graphics::Size sizeForString(const foundation::UString& text, const graphics::TextAttributes& attributes);
    void clearTextSizeCache() { m_textSizeCache.clear(); }
    const QKTextSizeCache& textSizeCache() const { return m_textSizeCache; }
    graphics::Size calculateContentSize();

    // Places and sizes the window for the current word and selection.
    void layout();
    // Writes to the text on a cancel or a final choice; nothing otherwise.
    void updateTextViewWithMovement(int64_t movement, bool isFinal);
    // What the event monitor does with one event: true when it consumed it.
    bool handleEvent(const appkit::Event& event);
    bool isEventMonitorInstalled() const { return m_eventMonitor.has_value(); }

    // What the list tells its source: a click chose the row (the offer is inserted); the font size
    // changed (measured sizes are cleared and the pop-up closes).
    void listDidChooseSelectedRow() override { selectCurrent(); }
    void listFontSizeDidChange() override;

private:
    void setDefaults();
    void setup();
    void update();
    void parseAutocompleteInfo(const std::optional<std::filesystem::path>& resource);
    void updateCompletions();
    void updateSelection();
    void handleUpdate();
    void addChildWindow();
    void removeChildWindow();
    void startEventMonitor();
    void endEventMonitor();
    // The text view when it is still there; closes the pop-up when it has gone.
    std::shared_ptr<QKCodeTextView> liveTextView();

    foundation::UserDefaults& m_defaults;
    std::unique_ptr<QKAutoCompleteWindow> m_window;
    std::shared_ptr<QKAutoCompleteTableViewController> m_tableViewController;
    std::shared_ptr<QKAutoCompletionExtraInfoView> m_extraInfoView;
    std::weak_ptr<QKCodeTextView> m_textView;
    QKAutoCompletionSet m_autoCompletionSet;
    foundation::UString m_originalWord;
    foundation::Range m_currentRangeForUserCompletion = foundation::Range::notFound();
    foundation::Json m_autocompleteInfo = foundation::Json::object();
    QKTextSizeCache m_textSizeCache;
    std::optional<appkit::Application::EventMonitorToken> m_eventMonitor;
    std::vector<foundation::ScopedObserver> m_observers;
    // The text view's window losing the keys closes the pop-up: observed while attached to it.
    std::optional<foundation::ScopedObserver> m_textViewWindowObserver;
};

} // namespace editor
