// Views whose own event handler takes them out of the tree and drops the last reference to them:
// the dispatch that called the handler keeps them alive until it has returned, so the code that
// runs after the handler (in the view and in the window) never touches freed memory. The faults
// these tests guard show under AddressSanitizer as a use after free.

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace appkit;
using graphics::Rect;
namespace headless = host::headless;

namespace {

// A button that, like many real ones, updates its own look after the base click has sent the
// action.
class ResettingButton : public Button {
public:
    using Button::Button;
    ResettingButton(Rect frame, std::vector<std::string>& log) : Button(frame), m_log(log) {}
    ~ResettingButton() override { m_log.push_back("destroyed"); }
    void mouseUp(const Event& event) override
    {
        Button::mouseUp(event);
        m_log.push_back("reset");
        setNeedsDisplay(true);
    }

private:
    std::vector<std::string>& m_log;
};

// A view tracking the pointer over itself; leaving runs `onExit`, then the view clears its hover
// look.
class HoverView : public View {
public:
    HoverView(Rect frame, std::vector<std::string>& log) : View(frame), m_log(log) {}
    ~HoverView() override { m_log.push_back("destroyed"); }
    std::function<void()> onExit;
    bool hovered = false;
    void mouseEntered(const Event&) override { hovered = true; }
    void mouseExited(const Event&) override
    {
        if (onExit)
            onExit();
        hovered = false;
        m_log.push_back("hover cleared");
        setNeedsDisplay(true);
    }

private:
    std::vector<std::string>& m_log;
};

// A text field that notes when it goes.
class NotingTextField : public TextField {
public:
    NotingTextField(Rect frame, std::vector<std::string>& log) : TextField(frame), m_log(log) {}
    ~NotingTextField() override { m_log.push_back("destroyed"); }

private:
    std::vector<std::string>& m_log;
};

// A view in an allocation of its own, so that its memory goes with its last owner and
// AddressSanitizer sees any later use (std::make_shared keeps the memory while weak references
// to the view remain, which hides the fault).
template<typename V, typename... Arguments>
std::shared_ptr<V> makeSeparately(Arguments&&... arguments)
{
    return std::shared_ptr<V>(new V(std::forward<Arguments>(arguments)...));
}

struct Remover : Responder {
    Remover(std::shared_ptr<View>& owned, std::vector<std::string>& log)
    {
        addAction("remove:", [&owned, &log](Responder*) {
            owned->removeFromSuperview();
            owned.reset();
            log.push_back("removed");
        });
    }
};

} // namespace

TEST(SelfRemoval, AButtonWhoseActionRemovesItOutlivesTheClick)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    std::vector<std::string> log;
    auto button = makeSeparately<ResettingButton>(Rect { 10, 10, 80, 30 }, log);
    window.contentView()->addSubview(button);
    std::shared_ptr<View> owned = button;
    Remover remover(owned, log);
    button->setAction("remove:");
    button->setTarget(&remover);
    const graphics::Point center = headless::centerOf(*button);
    button.reset();

    headless::click(window, center);

    EXPECT_EQ(log, (std::vector<std::string> { "removed", "reset", "destroyed" }));
    EXPECT_TRUE(window.contentView()->subviews().empty());
}

TEST(SelfRemoval, ATextFieldWhoseReturnActionRemovesItOutlivesTheKey)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    std::vector<std::string> log;
    auto field = makeSeparately<NotingTextField>(Rect { 10, 10, 150, 22 }, log);
    window.contentView()->addSubview(field);
    ASSERT_TRUE(window.makeFirstResponder(field.get()));
    std::shared_ptr<View> owned = field;
    Remover remover(owned, log);
    field->setAction("remove:");
    field->setTarget(&remover);
    field.reset();

    // Return sends the action, then the field redraws its selected text.
    headless::keyDown(window, KeyCode::Return, "\r");

    EXPECT_EQ(log, (std::vector<std::string> { "removed", "destroyed" }));
    EXPECT_EQ(window.firstResponder(), nullptr);
}

TEST(SelfRemoval, ATrackingAreaOwnerRemovedInItsOwnExitOutlivesTheReport)
{
    Window window({ 0, 0, 200, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    std::vector<std::string> log;
    auto hover = makeSeparately<HoverView>(Rect { 0, 0, 100, 100 }, log);
    window.contentView()->addSubview(hover);
    const uint32_t options = TrackingMouseEnteredAndExited | TrackingActiveAlways;
    hover->addTrackingArea(std::make_shared<TrackingArea>(Rect { 0, 0, 100, 100 }, options, hover.get()));
    // A second area of the same view: the window still walks it after the first one's report.
    hover->addTrackingArea(std::make_shared<TrackingArea>(Rect { 0, 0, 50, 100 }, options, hover.get()));
    std::shared_ptr<View> owned = hover;
    hover->onExit = [&owned, &log] {
        owned->removeFromSuperview();
        owned.reset();
        log.push_back("removed");
    };
    headless::mouseMoved(window, { 20, 50 });
    ASSERT_TRUE(hover->hovered);
    hover.reset();

    headless::mouseMoved(window, { 150, 50 });

    EXPECT_EQ(log, (std::vector<std::string> { "removed", "hover cleared", "destroyed" }));
    EXPECT_TRUE(window.contentView()->subviews().empty());
}

// An alert shown as a sheet whose completion holds the last reference to it, as a window that
// asks and forgets does: answering it destroys the alert and its window from inside the sheet
// window's own event dispatch. Each way of answering leaves the parent window working.
TEST(SelfRemoval, AnAlertSheetReleasedByItsOwnAnswerOutlivesTheEvent)
{
    enum class Answer { ClickFirst, ClickCancel, Return, Escape, Close };
    struct Case {
        Answer answer;
        long expected;
    };
    const Case cases[] = {
        { Answer::ClickFirst, ModalResponse::FirstButton },
        { Answer::ClickCancel, ModalResponse::FirstButton + 1 },
        { Answer::Return, ModalResponse::FirstButton },
        { Answer::Escape, ModalResponse::FirstButton + 1 },
        { Answer::Close, ModalResponse::FirstButton + 1 }, // the title bar's close button
    };
    auto parent = std::make_shared<Window>(Rect { 0, 0, 600, 400 }, WindowStyleTitled);
    parent->makeKeyAndOrderFront();
    auto button = std::make_shared<Button>(Rect { 10, 10, 80, 30 });
    parent->contentView()->addSubview(button);
    int parentClicks = 0;
    Responder counter;
    counter.addAction("count:", [&parentClicks](Responder*) { ++parentClicks; });
    button->setTarget(&counter);
    button->setAction("count:");

    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        std::weak_ptr<Alert> watched;
        long response = 0;
        {
            auto alert = std::shared_ptr<Alert>(new Alert);
            alert->setMessageText("Are you sure?");
            alert->addButtonWithTitle("Share");
            alert->addButtonWithTitle("Cancel");
            watched = alert;
            alert->beginSheetModalForWindow(*parent, [alert, &response](long code) {
                alert->window().orderOut();
                response = code;
            });
        }
        std::shared_ptr<Alert> peek = watched.lock();
        ASSERT_TRUE(peek);
        Window& sheet = peek->window();
        const graphics::Point first = headless::centerOf(*peek->buttons()[0]);
        const graphics::Point cancel = headless::centerOf(*peek->buttons()[1]);
        peek.reset();

        switch (c.answer) {
        case Answer::ClickFirst: headless::click(sheet, first); break;
        case Answer::ClickCancel: headless::click(sheet, cancel); break;
        case Answer::Return: headless::keyDown(sheet, KeyCode::Return, "\r"); break;
        case Answer::Escape: headless::keyDown(sheet, KeyCode::Escape, "\x1b"); break;
        case Answer::Close: sheet.close(); break;
        }

        EXPECT_EQ(response, c.expected);
        EXPECT_TRUE(watched.expired());
        EXPECT_EQ(parent->attachedSheet(), nullptr);
        // The parent takes clicks, pointer movement and keys again.
        const int before = parentClicks;
        headless::mouseMoved(*parent, { 300, 200 });
        headless::click(*parent, headless::centerOf(*button));
        headless::keyDown(*parent, KeyCode::Other, "a");
        EXPECT_EQ(parentClicks, before + 1);
    }
}
