// Weak references to responders and delegates: they expire with what they point at, and locking
// one keeps a shared-owned responder alive while the lock is held.

#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace appkit;
using graphics::Rect;
namespace headless = host::headless;

namespace {

// A view that is the delegate of its own text field, wired up in its constructor.
class FieldWithCommandLog : public View, public TextFieldDelegate {
public:
    explicit FieldWithCommandLog(int& commands)
        : View(Rect { 0, 0, 200, 40 }), m_field(std::make_shared<TextField>(Rect { 10, 10, 150, 22 })), m_commands(commands)
    {
        m_field->setDelegate(weakInterface<TextFieldDelegate>(*this));
        addSubview(m_field);
    }
    const std::shared_ptr<TextField>& field() const { return m_field; }
    bool control(Control&, FieldEditor&, const Selector&) override
    {
        ++m_commands;
        return false;
    }

private:
    std::shared_ptr<TextField> m_field;
    int& m_commands;
};

} // namespace

TEST(WeakReferences, ExpireWithTheirResponderAndKeepSharedOnesAliveWhileLocked)
{
    std::weak_ptr<Responder> onStack;
    {
        Responder responder;
        onStack = responder.weakReference();
        EXPECT_EQ(onStack.lock().get(), &responder);
    }
    EXPECT_TRUE(onStack.expired());
    EXPECT_TRUE(weakReferenceTo(nullptr).expired());

    auto view = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    std::weak_ptr<Responder> shared = view->weakReference();
    std::shared_ptr<Responder> locked = shared.lock();
    view.reset();
    EXPECT_FALSE(shared.expired()); // the lock is an owner
    locked.reset();
    EXPECT_TRUE(shared.expired());
}

TEST(WeakReferences, ADelegateThatIsGoneIsNotCalled)
{
    Window window({ 0, 0, 300, 100 }, WindowStyleTitled);
    window.makeKeyAndOrderFront();
    int commands = 0;
    auto owner = std::make_shared<FieldWithCommandLog>(commands);
    std::shared_ptr<TextField> field = owner->field();
    window.contentView()->addSubview(field);
    ASSERT_TRUE(window.makeFirstResponder(field.get()));

    headless::keyDown(window, KeyCode::Delete);
    EXPECT_EQ(commands, 1);
    ASSERT_TRUE(field->delegate());

    // The field now belongs to the window's content view alone; its delegate is gone.
    owner.reset();
    EXPECT_FALSE(field->delegate());
    headless::keyDown(window, KeyCode::Delete);
    EXPECT_EQ(commands, 1);
}
