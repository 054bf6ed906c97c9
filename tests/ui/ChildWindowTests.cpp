// Child windows (a pop-up list hung on an editor window): attaching, detaching, either side going
// away, moving with the parent, screen conversion, and a pop-up level window that a click does not
// make key.

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace appkit;
using graphics::Point;
using graphics::Rect;
namespace headless = host::headless;

TEST(ChildWindows, AddingTwiceKeepsOneEntryAndRemovingDetachesBothSides)
{
    Window parent({ 100, 100, 400, 300 }, WindowStyleTitled);
    Window child({ 150, 150, 100, 80 }, WindowStyleBorderless);
    Window other({ 0, 0, 50, 50 }, WindowStyleTitled);

    parent.addChildWindow(child);
    parent.addChildWindow(child);
    ASSERT_EQ(parent.childWindows(), std::vector<Window*> { &child });
    EXPECT_EQ(child.parentWindow(), &parent);

    // A window has one parent: hanging it elsewhere takes it off the first.
    other.addChildWindow(child);
    EXPECT_TRUE(parent.childWindows().empty());
    EXPECT_EQ(child.parentWindow(), &other);

    // Removing a window that is not a child changes nothing.
    parent.removeChildWindow(child);
    EXPECT_EQ(child.parentWindow(), &other);
    other.removeChildWindow(child);
    EXPECT_TRUE(other.childWindows().empty());
    EXPECT_EQ(child.parentWindow(), nullptr);

    // No cycles: a window cannot hang below itself or below its own child.
    child.addChildWindow(child);
    EXPECT_TRUE(child.childWindows().empty());
    parent.addChildWindow(child);
    child.addChildWindow(parent);
    EXPECT_EQ(parent.parentWindow(), nullptr);
    EXPECT_TRUE(child.childWindows().empty());
}

TEST(ChildWindows, DestroyingEitherSideLeavesNoPointerToIt)
{
    {
        Window parent({ 0, 0, 400, 300 }, WindowStyleTitled);
        auto child = std::make_unique<Window>(Rect { 10, 10, 100, 80 }, WindowStyleBorderless);
        parent.addChildWindow(*child);
        child.reset();
        EXPECT_TRUE(parent.childWindows().empty());
        // Moving the parent afterwards touches no freed child (the sanitizers would tell).
        parent.setFrameOrigin({ 50, 50 });
    }
    {
        auto parent = std::make_unique<Window>(Rect { 0, 0, 400, 300 }, WindowStyleTitled);
        Window first({ 10, 10, 100, 80 }, WindowStyleBorderless);
        Window second({ 20, 20, 100, 80 }, WindowStyleBorderless);
        parent->addChildWindow(first);
        parent->addChildWindow(second);
        parent.reset();
        EXPECT_EQ(first.parentWindow(), nullptr);
        EXPECT_EQ(second.parentWindow(), nullptr);
        // And each can be hung on a new parent.
        Window next({ 0, 0, 10, 10 }, WindowStyleTitled);
        next.addChildWindow(first);
        EXPECT_EQ(first.parentWindow(), &next);
    }
}

TEST(ChildWindows, ChildrenMoveWithTheirParentAndKeepTheirOwnSize)
{
    Window parent({ 100, 100, 400, 300 }, WindowStyleTitled);
    Window child({ 150, 120, 100, 80 }, WindowStyleBorderless);
    Window grandChild({ 160, 130, 20, 20 }, WindowStyleBorderless);
    parent.addChildWindow(child);
    child.addChildWindow(grandChild);

    parent.setFrameOrigin({ 130, 90 });
    EXPECT_EQ(child.frame(), (Rect { 180, 110, 100, 80 }));
    EXPECT_EQ(grandChild.frame(), (Rect { 190, 120, 20, 20 }));

    // A resize that keeps the origin moves nothing; the child's own moves leave the parent alone.
    parent.setFrame({ 130, 90, 500, 400 });
    EXPECT_EQ(child.frame(), (Rect { 180, 110, 100, 80 }));
    child.setFrameOrigin({ 0, 0 });
    EXPECT_EQ(parent.frame(), (Rect { 130, 90, 500, 400 }));

    // A detached window stays where it is.
    parent.removeChildWindow(child);
    parent.setFrameOrigin({ 0, 0 });
    EXPECT_EQ(child.frame().origin, (Point { 0, 0 }));
}

TEST(ChildWindows, WindowRectanglesConvertToTheScreenCoordinatesOfFrames)
{
    Window window({ 120, 80, 400, 300 }, WindowStyleTitled);
    EXPECT_EQ(window.convertRectToScreen({ 10, 20, 30, 40 }), (Rect { 130, 100, 30, 40 }));
    EXPECT_EQ(window.convertPointToScreen({ 0, 0 }), window.frame().origin);
    window.setFrameOrigin({ -50, 10 });
    EXPECT_EQ(window.convertRectToScreen({ 10, 20, 30, 40 }), (Rect { -40, 30, 30, 40 }));
}

namespace {
// A borderless window that may become key, as a completion list is.
class KeyablePopUp : public Window {
public:
    using Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
};
} // namespace

TEST(ChildWindows, AClickInAPopUpMenuWindowLeavesTheKeyWindowKey)
{
    Window editor({ 0, 0, 400, 300 }, WindowStyleTitled);
    editor.makeKeyAndOrderFront();
    KeyablePopUp popUp({ 20, 20, 100, 80 }, WindowStyleBorderless);
    EXPECT_EQ(popUp.level(), WindowLevel::Normal);
    popUp.setLevel(WindowLevel::PopUpMenu);
    EXPECT_EQ(popUp.level(), WindowLevel::PopUpMenu);
    editor.addChildWindow(popUp);
    popUp.orderFront();
    headless::click(popUp, { 10, 10 });
    EXPECT_TRUE(editor.isKeyWindow());

    // At the normal level the same click takes the key status, as any window's does.
    popUp.setLevel(WindowLevel::Normal);
    headless::click(popUp, { 10, 10 });
    EXPECT_TRUE(popUp.isKeyWindow());
}
