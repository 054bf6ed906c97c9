/*
 * Builds a code editing pane and keeps its parts in step: code view, transpiler, status bar, and a
 * highlighter and autocompletion when factories for them are set. A text change goes to the
 * transpiler at once, while error states arrive as document notifications and are shown only after
 * typing has paused. Highlighted layer ranges are kept until an edit, a selection change or the
 * mouse entering the code view drops them. Buttons, observers and delayed callbacks hold the pane
 * weakly, so whoever holds its shared pointer decides how long it lives.
 */
#include "editor/NRCodeEditViewController.h"

#include "editor/PluginRunQueue.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RtfWriter.h"

#include <cmath>

namespace editor {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

// Held in a function so that it is constructed on first use, whichever code sets or reads it
// first. A pane asks for it once, while it is being set up: a factory set later has no effect on
// panes that already exist.
CodeHighlighterFactory& highlighterFactory()
{
    static CodeHighlighterFactory factory;
    return factory;
}

AutocompleteDelegateFactory& autocompleteFactory()
{
    static AutocompleteDelegateFactory factory;
    return factory;
}

// The status bar: the pattern of "chrome-dark-mini-bar" behind the buttons.
class StatusBarView : public appkit::View {
public:
    using appkit::View::View;
    void drawRect(const graphics::Rect& dirtyRect) override
    {
        graphics::Context* context = graphics::Context::current();
        if (!context)
            return;
        // The image is drawn over the whole bounds, whatever part is dirty, so that its pattern
        // does not depend on the dirty rectangle; the plain colour can be limited to that part.
        if (std::optional<graphics::Image> pattern = graphics::Image::named("chrome-dark-mini-bar"))
            context->drawImage(*pattern, bounds());
        else
            context->fillRect(dirtyRect, graphics::colorWithHexColorString("1E1E20"));
    }
};

std::shared_ptr<appkit::Button> makeImageButton(graphics::Rect frame, const std::string& imageName)
{
    auto button = std::make_shared<appkit::Button>(frame);
    button->setBordered(false);
    button->setImage(graphics::Image::named(imageName));
    return button;
}

} // namespace

void setCodeHighlighterFactory(CodeHighlighterFactory factory) { highlighterFactory() = std::move(factory); }
void setAutocompleteDelegateFactory(AutocompleteDelegateFactory factory) { autocompleteFactory() = std::move(factory); }

// Creation takes two steps because `awake` hands out shared and weak pointers to the pane, which
// work only once a shared pointer owns it. Inside the constructor `shared_from_this` would throw
// and `weak_from_this` would be empty.
std::shared_ptr<NRCodeEditViewController> NRCodeEditViewController::make(CodeEditPaneEnvironment environment, graphics::Rect frame,
                                                                          std::shared_ptr<engine::CodeTranspiler> transpiler)
{
    std::shared_ptr<NRCodeEditViewController> pane(new NRCodeEditViewController(std::move(environment)));
    pane->awake(frame, std::move(transpiler));
    return pane;
}

NRCodeEditViewController::NRCodeEditViewController(CodeEditPaneEnvironment environment)
    : m_environment(std::move(environment))
{
}

// The observers go first, so no notification is delivered while the members are being destroyed.
// The transpiler may have been passed in and may outlive the pane, so its delegate is cleared; it
// is null if `awake` never got as far as setting it.
NRCodeEditViewController::~NRCodeEditViewController()
{
    m_observers.clear();
    if (m_transpiler)
        m_transpiler->setDelegate({});
}

// Builds the pane in order of dependence: the views, then the transpiler and the line list, then
// the factories, which receive the pane and may use all of these, then the buttons and last the
// observers. The final steps call into the transpiler and the error button, so both must exist by
// then.
void NRCodeEditViewController::awake(graphics::Rect frame, std::shared_ptr<engine::CodeTranspiler> transpiler)
{
    m_view = std::make_shared<appkit::View>(frame);
    m_view->setAutoresizesSubviews(true);
    const double width = frame.width();
    const double height = frame.height();

    // Status bar along the bottom.
    m_toolbarView = std::make_shared<StatusBarView>(graphics::Rect { 0, 0, width, kStatusBarHeight });
    // The width follows the pane and the margin above is flexible, so the bar keeps its height and
    // stays at the bottom edge.
    m_toolbarView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewMaxYMargin);
    m_view->addSubview(m_toolbarView);

    // The code area above it.
    m_codeContainerView = std::make_shared<appkit::View>(graphics::Rect { 0, kStatusBarHeight, width, std::max(0.0, height - kStatusBarHeight) });
    m_codeContainerView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    // `blink` adds its flash to this view's layer, so the view needs one.
    m_codeContainerView->setWantsLayer(true);
    m_view->addSubview(m_codeContainerView);
    foundation::UserDefaults& defaults = m_environment.userDefaults ? *m_environment.userDefaults : foundation::UserDefaults::standard();
    m_codeView = QKCodeView::make(m_codeContainerView->bounds(), defaults);
    m_codeView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    m_codeContainerView->addSubview(m_codeView);

    m_transpiler = transpiler ? std::move(transpiler) : engine::CodeTranspiler::create();
    m_transpiler->setDelegate(std::weak_ptr<engine::CodeTranspilerDelegate>(shared_from_this()));
    // Points into the text view's line manager without owning it. It stays good for as long as
    // `m_codeView` keeps that text view, and reading through it gives the current lines.
    m_lines = &textView()->lineNumbersManager().codeLines();
    if (highlighterFactory())
        m_highlighter = highlighterFactory()(*this);
    if (autocompleteFactory())
        m_codeView->setAutoCompleteDelegate(autocompleteFactory()(*this));

    // Status-bar controls; each action is the pane's, reached through the button itself.
    std::weak_ptr<NRCodeEditViewController> weak = weak_from_this();
    // Registers the action on the button and makes the button its own target. The raw pointer is
    // held by an action stored in that same button, so it is valid whenever the action runs. The
    // pane is held weakly: a button that outlives it does nothing, and holding it strongly would
    // form a cycle through the view tree.
    auto wire = [weak](appkit::Button& button, const std::string& action, std::function<void(NRCodeEditViewController&, appkit::Button&)> run) {
        appkit::Button* raw = &button;
        button.addAction(action, [weak, raw, run](appkit::Responder*) {
            if (auto self = weak.lock())
                run(*self, *raw);
        });
        button.setTarget(&button);
        button.setAction(action);
    };
    m_errorInspectorButton = makeImageButton({ 4, 2, 20, 20 }, "icon-console");
    m_errorInspectorImage = "icon-console";
    wire(*m_errorInspectorButton, "toggleInspector:", [](NRCodeEditViewController& self, appkit::Button&) { self.toggleInspector(); });
    m_layerInspectorButton = makeImageButton({ 28, 2, 20, 20 }, "icon-layers-off");
    m_layerInspectorImage = "icon-layers-off";
    wire(*m_layerInspectorButton, "toggleLayerPanel:", [](NRCodeEditViewController& self, appkit::Button&) { self.toggleLayerPanel(); });
    m_settingsButton = makeImageButton({ 52, 2, 20, 20 }, "icon-settings");
    wire(*m_settingsButton, "showEditorSettings:", [](NRCodeEditViewController& self, appkit::Button& sender) { self.showEditorSettings(sender); });
    m_copyButton = makeImageButton({ 76, 2, 20, 20 }, "icon-copy");
    wire(*m_copyButton, "copyToPasteBoard:", [](NRCodeEditViewController& self, appkit::Button&) { self.copyToPasteBoard(); });
    m_errorButton = std::make_shared<ErrorButton>(graphics::Rect { 104, 3, 100, 18 });
    wire(*m_errorButton, "clickedOnErrorDescription", [](NRCodeEditViewController& self, appkit::Button&) { self.clickedOnErrorDescription(); });
    for (const auto& button : { m_errorInspectorButton, m_layerInspectorButton, m_settingsButton, m_copyButton })
        m_toolbarView->addSubview(button);
    m_toolbarView->addSubview(m_errorButton);
    m_errorButton->showOkMessageWithTime(0);

    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Subscribes and stores the observer in `m_observers`, which ends the subscription when it is
    // cleared. The lock keeps the pane alive while the handler runs.
    auto observe = [&](const char* name, const void* object, std::function<void(NRCodeEditViewController&, const foundation::Notification&)> run) {
        m_observers.emplace_back(center, center.addObserver(name, object, [weak, run](const foundation::Notification& notification) {
            if (auto self = weak.lock())
                run(*self, notification);
        }));
    };
    // Without a document no error states arrive, and the pane just stays in its OK state.
    if (m_environment.document)
        observe(app::NRDocumentStateUpdateNotification, m_environment.document,
                [](NRCodeEditViewController& self, const foundation::Notification& n) { self.handleStateUpdate(n); });
    observe(QKCodeTextViewTextDidChangeNotification, textView(), [](NRCodeEditViewController& self, const foundation::Notification&) { self.textDidChange(); });
    observe(QKCodeTextViewSelectionDidChangeNotification, textView(),
            [](NRCodeEditViewController& self, const foundation::Notification&) { self.unhighlightLayer(); });
    observe(QKCodeViewMouseDidEnterNotification, m_codeView.get(), [](NRCodeEditViewController& self, const foundation::Notification&) { self.unhighlightLayer(); });
    // New syntax colours may have replaced those of the highlight, so it is drawn again while one
    // is active.
    observe(QKCodeViewTextRecolouredNotification, m_codeView.get(), [](NRCodeEditViewController& self, const foundation::Notification&) {
        if (self.m_highlightedRanges && self.m_highlighter)
            self.m_highlighter->redraw();
    });
    // Any window's change of key status may be this pane's window's (which the pane may not be in yet).
    observe(appkit::WindowDidBecomeKeyNotification, nullptr,
            [](NRCodeEditViewController& self, const foundation::Notification&) { self.updateCompilerReleaseDelay(); });
    observe(appkit::WindowDidResignKeyNotification, nullptr,
            [](NRCodeEditViewController& self, const foundation::Notification&) { self.updateCompilerReleaseDelay(); });
    // Called once by hand, since the pane may be created in a window that is already key and would
    // then get no notification.
    updateCompilerReleaseDelay();
    // The status bar's width changes the room the error message has.
    m_toolbarView->setPostsFrameChangedNotifications(true);
    observe(appkit::ViewFrameDidChangeNotification, m_toolbarView.get(),
            [](NRCodeEditViewController& self, const foundation::Notification&) { self.m_errorButton->superviewDidResize(); });
}

// Gives the engine one idle release delay while the pane's window is key and another while it is
// not. A pane without a window counts as not key. Since key changes of any window end up here, the
// comparison with the last state keeps unrelated ones from setting the delay again. `m_view` and
// `m_transpiler` must exist.
void NRCodeEditViewController::updateCompilerReleaseDelay()
{
    const appkit::Window* window = m_view->window();
    const bool keep = window && window->isKeyWindow();
    if (m_compilerKeepsMemory == keep)
        return;
    m_compilerKeepsMemory = keep;
    m_transpiler->engine().setIdleReleaseDelay(keep ? engine::V8Engine::kIdleReleaseDelay : engine::V8Engine::kUnattendedReleaseDelay);
}

// --- Text --------------------------------------------------------------------------------------

UString NRCodeEditViewController::content() const { return m_codeView->textView()->string(); }

// Replaces the text directly, without the change checks `replaceAllText` makes, and starts the
// transpile itself. The text goes in first because the transpiler reads the lines derived from it.
void NRCodeEditViewController::setContent(const UString& text)
{
    textView()->setString(text);
    m_transpiler->transpileFromLines(*m_lines);
}

// Replaces the text the way a user's edit would: ask, change the storage within an editing group,
// then report. The view may refuse, and then nothing changes. Asking first and reporting
// afterwards is what lets the text view record the edit for undo, so neither call can be left out.
void NRCodeEditViewController::replaceAllText(const UString& text)
{
    QKCodeTextView* view = textView();
    const Range whole { Utf16Offset(0), view->textStorage().length() };
    if (!view->shouldChangeTextInRange(whole, &text))
        return;
    view->textStorage().beginEditing();
    view->textStorage().replaceCharacters(whole, text, view->typingAttributes());
    view->textStorage().endEditing();
    view->didChangeText();
}

void NRCodeEditViewController::retranspile() { m_transpiler->transpileFromLines(*m_lines); }

// --- Edits and error display -------------------------------------------------------------------

double NRCodeEditViewController::updateDelay() const
{
    return m_environment.settings ? m_environment.settings->updateDelay() : app::kDefaultUpdateDelay;
}

// Sends the new lines off and hides errors until typing pauses. `clearErrors` must come before
// `stopShowingErrors`: it takes the duration for the OK message from the error state, which the
// latter resets. The delayed call is scheduled last, because `stopShowingErrors` cancels a pending
// one under the same key.
void NRCodeEditViewController::textDidChange()
{
    m_transpiler->transpileFromLines(*m_lines);
    const double delay = updateDelay();
    clearErrors();
    stopShowingErrors();
    unhighlightLayer();
    std::weak_ptr<NRCodeEditViewController> weak = weak_from_this();
    // Each edit starts the wait afresh. With a delay of 1 second and edits at 0 and 0.6, errors
    // appear at 1.6. A negative setting counts as no delay.
    m_debouncer.debounce("startShowingErrors", dispatch::Seconds(std::max(0.0, delay)), [weak] {
        if (auto self = weak.lock())
            self->startShowingErrors();
    });
}

// The state is stored even while errors are hidden, so `startShowingErrors` can show the latest
// one that came in during the wait.
void NRCodeEditViewController::handleStateUpdate(const foundation::Notification& notification)
{
    m_currentErrorState = app::NRDocumentStateUpdate::fromNotification(notification);
    if (m_showErrors)
        updateEditorErrors();
}

void NRCodeEditViewController::startShowingErrors()
{
    m_showErrors = true;
    updateEditorErrors();
}

// Also forgets the last state, so an error reported for the text before an edit does not come back
// when the wait ends.
void NRCodeEditViewController::stopShowingErrors()
{
    m_debouncer.cancelDebounce("startShowingErrors");
    m_currentErrorState.reset();
    m_showErrors = false;
}

// Shows the current state in three places: the mark in the code, the message in the status bar and
// the inspector icon. No state at all is treated like a successful one. Only a single error is
// shown, since a state carries one position.
void NRCodeEditViewController::updateEditorErrors()
{
    if (!m_currentErrorState || !m_currentErrorState->isError()) {
        clearErrors();
        return;
    }
    const std::string message = foundation::toUtf8(foundation::capitalizedSentence(foundation::fromUtf8(m_currentErrorState->message.value_or(""))));
    textView()->setErrors({ QKCodeError { m_currentErrorState->lineIndex, m_currentErrorState->columnIndex, message } });
    m_errorButton->showErrorMessage(message);
    showErrorInspectorImage("icon-inspect-orange");
}

void NRCodeEditViewController::clearErrors()
{
    textView()->setErrors({});
    // Seconds become whole milliseconds, so 0.0426 is shown as 43. Without a state or a duration
    // the time is 0.
    const double seconds = m_currentErrorState && m_currentErrorState->duration ? *m_currentErrorState->duration : 0;
    m_errorButton->showOkMessageWithTime(static_cast<int64_t>(std::llround(seconds * 1000)));
    showErrorInspectorImage("icon-console");
}

void NRCodeEditViewController::showErrorInspectorImage(const std::string& name)
{
    // Every keystroke clears the errors: the button is redrawn only when its image changes.
    if (name == m_errorInspectorImage)
        return;
    m_errorInspectorImage = name;
    m_errorInspectorButton->setImage(graphics::Image::named(m_errorInspectorImage));
}

void NRCodeEditViewController::clickedOnErrorDescription()
{
    // A report without a position names no line to go to.
    if (m_currentErrorState && m_currentErrorState->isError() && m_currentErrorState->lineIndex.value > 0)
        m_codeView->scrollToLineIndex(m_currentErrorState->lineIndex.toIndex().value, true);
}

// --- Layers ------------------------------------------------------------------------------------

void NRCodeEditViewController::highlightLayer(const std::string& layerKey)
{
    // Without a highlighter the result is an empty list, not an absent one: empty means a layer
    // was asked for and nothing was found, absent means no highlight is active.
    m_highlightedRanges = m_highlighter ? m_highlighter->highlightLayer(layerKey) : std::vector<Range> {};
}

// Clears both the drawn highlight and the stored ranges; the recolouring observer would otherwise
// go on redrawing a highlight that is gone.
void NRCodeEditViewController::unhighlightLayer()
{
    if (m_highlighter)
        m_highlighter->reset();
    m_highlightedRanges.reset();
}

// Sorts the highlighted ranges by which edge of the visible text they cross; a partly visible
// range counts as out of sight. With 100 to 200 visible, a range from 90 to 210 is in both lists
// and one from 120 to 150 in neither. Both lists are empty while no highlight is active.
std::pair<std::vector<Range>, std::vector<Range>> NRCodeEditViewController::calculateOutOfSightHighlights()
{
    std::vector<Range> above, below;
    if (!m_highlightedRanges)
        return {};
    const Range visible = textView()->visibleRange();
    for (const Range& range : *m_highlightedRanges) {
        if (range.location < visible.location)
            above.push_back(range);
        if (range.end() > visible.end())
            below.push_back(range);
    }
    return { above, below };
}

// Highlights the layer, then scrolls to the first range below the visible text, or failing that to
// the first one above. Repeated calls thus move down and then go back up to the start. If
// everything is in sight nothing scrolls, and a layer without ranges gives a flash instead.
void NRCodeEditViewController::scrollToNextHighlight(const std::string& layerKey)
{
    highlightLayer(layerKey);
    const auto [above, below] = calculateOutOfSightHighlights();
    if (!m_highlightedRanges || m_highlightedRanges->empty())
        blink();
    else if (!below.empty())
        m_codeView->scrollToLineRange(below.front(), true);
    else if (!above.empty())
        m_codeView->scrollToLineRange(above.front(), true);
}

// Flashes the code area with a faint white layer, created on first use and kept for later. Its own
// opacity stays 0, so it is visible only while the animation runs.
void NRCodeEditViewController::blink()
{
    if (!m_blinkLayer) {
        m_blinkLayer = appkit::Layer::make();
        m_codeContainerView->layer()->addSublayer(m_blinkLayer);
        m_blinkLayer->backgroundColor = graphics::Color::rgba(1, 1, 1, 0.1);
        m_blinkLayer->opacity = 0;
    }
    // Set on each flash, as the container may have been resized since the last one.
    m_blinkLayer->frame = m_codeContainerView->bounds();
    auto animation = std::make_shared<appkit::BasicAnimation>("opacity");
    animation->fromValue = 0.95;
    animation->toValue = 0.0;
    animation->duration = 0.2;
    m_blinkLayer->addAnimation(animation, "opacity");
    ++m_blinkCount;
    m_codeContainerView->setNeedsDisplay(true);
}

bool NRCodeEditViewController::isLayerPanelCollapsed() const
{
    appkit::SplitPositionSource* split = m_environment.layerPanelSplit ? m_environment.layerPanelSplit() : nullptr;
    if (!split)
        return true;
    // The panel counts as collapsed when less than 90 is left after the divider. With a length of
    // 1000, position 920 leaves 80 and is collapsed, while 800 leaves 200 and is open. Both values
    // are floored so that fractions do not matter.
    return std::abs(std::floor(split->splitPosition()) - std::floor(split->splitLength())) < 90;
}

// Opens or closes the panel by moving the divider, and remembers the position it had when open.
// Without a split there is nothing to move.
void NRCodeEditViewController::toggleLayerPanel()
{
    appkit::SplitPositionSource* split = m_environment.layerPanelSplit ? m_environment.layerPanelSplit() : nullptr;
    if (!split)
        return;
    m_layerInspectorIsAnimating = true;
    double target;
    if (isLayerPanelCollapsed()) {
        target = split->splitLength() - 200;
        // The remembered position is used only if it still fits. Saved as 950 in a wider window,
        // it is passed over at a length of 900 and the panel opens at 700. Zero means none was
        // saved.
        if (m_lastLayerPanelSplitPosition != 0 && m_lastLayerPanelSplitPosition < split->splitLength() - 10)
            target = m_lastLayerPanelSplitPosition;
    } else {
        m_lastLayerPanelSplitPosition = split->splitPosition();
        target = split->maximumSplitPosition();
    }
    std::weak_ptr<NRCodeEditViewController> weak = weak_from_this();
    // The button is updated once the divider has arrived, because its image depends on the
    // position measured then. The pane may be gone by that time.
    split->setSplitPosition(target, true, [weak] {
        if (auto self = weak.lock()) {
            self->updateLayerPanelButton();
            self->m_layerInspectorIsAnimating = false;
        }
    });
}

void NRCodeEditViewController::updateLayerPanelButton()
{
    m_layerInspectorImage = isLayerPanelCollapsed() ? "icon-layers-off" : "icon-layers-on";
    m_layerInspectorButton->setImage(graphics::Image::named(m_layerInspectorImage));
}

// --- Status-bar actions ------------------------------------------------------------------------

void NRCodeEditViewController::toggleInspector()
{
    if (m_environment.toggleInspector)
        m_environment.toggleInspector();
}

void NRCodeEditViewController::showEditorSettings(appkit::View& sender)
{
    // A popover on screen is left alone: going on would replace it and the controller behind its
    // content while they are in use.
    if (m_editorSettingsPopover && m_editorSettingsPopover->isShown())
        return;
    m_editorSettings = std::make_unique<NREditorSettingsViewController>();
    m_editorSettings->setDocument(m_environment.settings, m_environment.saveSettings);
    m_editorSettingsPopover = std::make_unique<appkit::Popover>();
    m_editorSettingsPopover->setContentView(m_editorSettings->view());
    m_editorSettingsPopover->setBehavior(appkit::PopoverBehavior::Transient);
    // The frame is in the superview's coordinates, so the popover is placed relative to the
    // superview. A sender outside a view tree gives it no anchor, and it is not shown.
    if (sender.superview())
        m_editorSettingsPopover->showRelativeToRect(sender.frame(), *sender.superview(), appkit::RectEdge::MaxY);
}

std::string NRCodeEditViewController::richTextOfCode()
{
    // The text with the font as stored and every character's colour as drawn: the temporary
    // syntax colour where there is one, the stored colour elsewhere.
    QKCodeTextView* view = textView();
    const UString& text = view->string();
    graphics::AttributedString rich(text);
    for (const appkit::TextStorage::Run& run : view->textStorage().runs(Range { Utf16Offset(0), foundation::length(text) })) {
        graphics::TextAttributes attributes;
        // Runs without a font or colour of their own take the view's, so every run is written out
        // with both.
        attributes.font = run.attributes.font ? run.attributes.font : std::optional<graphics::Font>(view->font());
        attributes.foregroundColor = run.attributes.foregroundColor.value_or(view->textColor());
        rich.setAttributes(attributes, run.range);
    }
    int64_t index = 0;
    const int64_t length = foundation::length(text).value;
    while (index < length) {
        Range effective;
        const appkit::TemporaryAttributes temporary = view->layoutManager().temporaryAttributesAtCharacterIndex(Utf16Offset(index), &effective);
        // The effective range may begin before `index` or reach past the text, so the end is cut
        // to the length. It also moves on by at least one unit: an empty range at 4 gives 5, which
        // keeps the loop from standing still.
        const int64_t end = std::max(index + 1, std::min(length, effective.end().value));
        if (temporary.foregroundColor) {
            // Only the colour is set here, and it is added to the run's attributes so that the
            // font from the first pass remains.
            graphics::TextAttributes colour;
            colour.foregroundColor = temporary.foregroundColor;
            rich.addAttributes(colour, Range::fromBounds(Utf16Offset(index), Utf16Offset(end)));
        }
        index = end;
    }
    return graphics::RTFFromRange(rich);
}

void NRCodeEditViewController::copyToPasteBoard()
{
    // Built before the pasteboard is cleared, so the old contents stay until the new ones are
    // ready.
    const std::string rtf = richTextOfCode();
    appkit::Pasteboard::general().clearContents();
    appkit::Pasteboard::general().setRTF(rtf);
}

// --- Snippets and plug-ins ---------------------------------------------------------------------

std::optional<std::string> NRCodeEditViewController::renderSnippetNamed(const std::string& name, const foundation::Json& context)
{
    return m_snippets.renderSnippetNamed(name, context);
}

// Puts a rendered snippet at the very start or the end of the text as an ordinary edit, and
// answers whether it did. It answers false, leaving the text as it was, when the guard is already
// there, the template does not exist or the view refuses the change.
bool NRCodeEditViewController::insertSnippetNamed(const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop)
{
    if (!ifNotContains.empty()) {
        // The guard is itself a snippet, rendered with the same context and looked for literally
        // in the text. One that is missing or renders to nothing does not block the insertion; an
        // empty string would otherwise be found in any text.
        const std::optional<std::string> guard = renderSnippetNamed(ifNotContains, context);
        if (guard && !guard->empty() && foundation::toUtf8(content()).find(*guard) != std::string::npos)
            return false;
    }
    const std::optional<std::string> rendered = renderSnippetNamed(name, context);
    if (!rendered)
        return false; // no such template: nothing to insert
    QKCodeTextView* view = textView();
    const Utf16Offset at = onTop ? Utf16Offset(0) : view->textStorage().length();
    // At the end the snippet gets a line break before it, so it does not join the last line. On
    // top nothing is added, and the template must bring its own final break.
    const UString inserted = onTop ? foundation::fromUtf8(*rendered) : u"\n" + foundation::fromUtf8(*rendered);
    const Range range { at, Utf16Offset(0) };
    if (!view->shouldChangeTextInRange(range, &inserted))
        return false;
    view->textStorage().beginEditing();
    view->textStorage().replaceCharacters(range, inserted, view->typingAttributes());
    view->textStorage().endEditing();
    view->didChangeText();
    return true;
}

// Queues a plug-in run over the pane's text and puts the result back as one edit. A failed run
// leaves the text alone and shows an alert if the environment can. `finished` is called after
// that, with the outcome, but not at all if the pane has gone in the meantime.
void NRCodeEditViewController::runPlugin(const std::string& pluginSource, std::function<void(bool)> finished)
{
    std::weak_ptr<NRCodeEditViewController> weak = weak_from_this();
    if (!m_pluginRuns) {
        // The queue gets a function instead of the text itself, so it reads the text as it is when
        // it asks. The pane owns the queue, so the function holds the pane weakly to avoid a
        // cycle.
        m_pluginRuns = std::make_unique<PluginRunQueue>(
            [weak] {
                auto self = weak.lock();
                return self ? foundation::toUtf8(self->content()) : std::string();
            },
            m_environment.pluginTimeLimit);
    }
    m_pluginRuns->enqueue(pluginSource, [weak, finished](const PluginRunOutcome& outcome) {
        auto self = weak.lock();
        if (!self)
            return;
        if (outcome.succeeded()) {
            // The whole text, so an edit made meanwhile is replaced too, undoably.
            self->replaceAllText(foundation::fromUtf8(*outcome.text));
        } else if (self->m_environment.showAlert) {
            self->m_environment.showAlert(outcome.alertMessage(), outcome.error);
        }
        if (finished)
            finished(outcome.succeeded());
    });
}

// Makes a pane that fills `parent` and follows its size. The parent is given only the view, so the
// caller must keep the returned pointer: once the pane is gone its view may stay on screen, but
// the buttons and observers no longer do anything.
std::shared_ptr<NRCodeEditViewController> makeCodeEditPane(CodeEditPaneEnvironment environment, appkit::View& parent)
{
    auto pane = NRCodeEditViewController::make(std::move(environment), parent.bounds());
    pane->view()->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    parent.addSubview(pane->view());
    return pane;
}

} // namespace editor
