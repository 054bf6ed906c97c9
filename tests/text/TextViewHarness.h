/*
 * Builds a text view in a headless window and gathers what a change sets off into one log, kept in
 * the view. The view's overrides write to it directly and the delegate through a borrowed pointer,
 * so the order of entries is the order of the calls across both. The constructor sets look, text
 * and caret, attaches the delegate and clears the log last, so a test starts with an empty one.
 */
#pragma once
// A text view in a headless window, laid out in the code look of TextFixtures.h, with the edit
// path recorded: the order of the calls a change makes and what the delegate hears.

#include "TextFixtures.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace texttest {

// Counts the beeps made while it lives.
struct BeepCounter {
    // The handler holds this counter's address, which is why copying is deleted. Use one counter
    // at a time, since the destructor sets an empty handler and does not put back an earlier one.
    BeepCounter() { appkit::setBeepHandler([this] { ++count; }); }
    ~BeepCounter() { appkit::setBeepHandler({}); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int count = 0;
};

struct RecordingDelegate : appkit::TextViewDelegate {
    std::vector<std::string>* log = nullptr;
    bool allowChanges = true;
    std::vector<std::pair<appkit::TextLink, foundation::Utf16Offset>> clickedLinks;

    // Leaves no entry in the log; the view's own override records the attempt as "shouldChange".
    bool textViewShouldChangeTextInRanges(appkit::TextView&, const std::vector<foundation::Range>&, const std::vector<foundation::UString>*) override
    {
        return allowChanges;
    }
    void textDidChange(appkit::TextView&) override { log->push_back("textDidChange"); }
    void textViewDidChangeSelection(appkit::TextView&, const std::vector<foundation::Range>&) override { log->push_back("selection"); }
    bool textViewClickedOnLink(appkit::TextView&, const appkit::TextLink& link, foundation::Utf16Offset index) override
    {
        clickedLinks.emplace_back(link, index);
        return true;
    }
};

class RecordingTextView : public appkit::TextView {
public:
    using appkit::TextView::TextView;
    std::vector<std::string> log;

    bool shouldChangeTextInRanges(const std::vector<foundation::Range>& ranges, const std::vector<foundation::UString>* replacements) override
    {
        // Logged before the base call, so the entry stands ahead of whatever the delegate logs
        // during it.
        log.push_back("shouldChange");
        return appkit::TextView::shouldChangeTextInRanges(ranges, replacements);
    }
    void didChangeText() override
    {
        log.push_back("didChangeText");
        appkit::TextView::didChangeText();
    }
};

// Types `text` one UTF-16 unit at a time, as key presses would.
inline void type(appkit::TextView& view, std::u16string_view text)
{
    // A character outside the BMP would go in as two insertions, one for each surrogate.
    for (char16_t unit : text)
        view.insertText(foundation::UString(1, unit));
}

struct TextViewHarness {
    explicit TextViewHarness(std::u16string text = {}, graphics::Rect frame = { 0, 0, 400, 300 })
        : window(graphics::Rect { 0, 0, frame.width(), frame.height() }, appkit::WindowStyleTitled)
    {
        view = std::make_shared<RecordingTextView>(frame);
        delegate = std::make_shared<RecordingDelegate>();
        delegate->log = &view->log;
        appkit::StorageAttributes look = codeAttributes();
        view->setFont(*look.font);
        view->setDefaultParagraphStyle(*look.paragraphStyle);
        view->setString(text);
        // setString leaves the caret at the end of the text, so it is moved to the start here.
        view->setSelectedRange(R(0, 0));
        view->setDelegate(delegate);
        window.contentView()->addSubview(view);
        view->log.clear();
    }
    void show()
    {
        window.makeKeyAndOrderFront();
        window.makeFirstResponder(view.get());
    }
    // A point of the text (container coordinates) in the window's coordinates.
    graphics::Point windowPoint(graphics::Point textPoint) const
    {
        // Container coordinates start at the container's origin inside the view, so that offset is
        // added first; the null target view stands for the window.
        graphics::Point inset = view->textContainerOrigin();
        return view->convertPointToView({ textPoint.x + inset.x, textPoint.y + inset.y }, nullptr);
    }
    std::u16string text() const { return view->string(); }

    appkit::Window window;
    std::shared_ptr<RecordingTextView> view;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace texttest
