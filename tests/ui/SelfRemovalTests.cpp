// Views whose own event handler takes them out of the tree and drops the last reference to them:
// the dispatch that called the handler keeps them alive until it has returned, so the code that
// runs after the handler (in the view and in the window) never touches freed memory. The faults
// these tests guard show under AddressSanitizer as a use after free.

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
