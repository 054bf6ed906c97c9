// The search field sends its action on Return (with the key's modifiers readable meanwhile) and
// when its text is emptied; the segmented control sends its action only for enabled segments.

#include "platform/appkit/SearchField.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/Window.h"

#include <gtest/gtest.h>

using namespace appkit;

namespace {

// Records, as strings, the actions that two controls send while synthetic key and mouse events go
// through a real window's dispatch. Each test wires its control to a target by raw pointer, so the
// test's own shared pointer keeps that target alive. The handlers cast the sender without a check,
// so each action name must stay tied to its one control type. Comparing the whole list checks the
// order of actions and also that no extra ones were sent.
struct Target : Responder {
    std::vector<std::string> heard;
    Target()
    {
        addAction("search:", [this](Responder* sender) {
            auto* field = static_cast<SearchField*>(sender);
            heard.push_back(field->stringValue() + ((field->actionModifierFlags() & ShiftKeyMask) ? " shift" : ""));
        });
        addAction("segment:", [this](Responder* sender) { heard.push_back(std::to_string(static_cast<SegmentedControl*>(sender)->selectedSegment())); });
    }
};

Event key(uint16_t code, std::string characters, uint32_t modifiers = 0)
{
    Event event;
    event.type = EventType::KeyDown;
    event.keyCode = code;
    event.characters = std::move(characters);
    event.modifierFlags = modifiers;
    return event;
}

// Builds one half of a click, so callers send the press and the release as separate events.
Event click(double x, double y, EventType type)
{
    Event event;
    event.type = type;
    event.locationInWindow = { x, y };
    event.clickCount = 1;
    return event;
}

} // namespace

TEST(SearchField, ReturnAndEmptyingSendTheAction)
{
    Window window({ 0, 0, 300, 100 }, WindowStyleTitled);
    auto field = std::make_shared<SearchField>(graphics::Rect { 10, 10, 200, 24 });
    auto target = std::make_shared<Target>();
    field->setTarget(target.get());
    field->setAction("search:");
    window.contentView()->addSubview(field);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.makeFirstResponder(field.get()));

    for (const char* c : { "a", "b" })
        window.sendEvent(key(KeyCode::Other, c));
    EXPECT_TRUE(target->heard.empty()) << "typing alone sends nothing";
    window.sendEvent(key(KeyCode::Return, "\r"));
    window.sendEvent(key(KeyCode::Return, "\r", ShiftKeyMask));
    // The modifiers read as zero again after the Shift-Return, so a handler must read them while
    // the action runs.
    EXPECT_EQ(field->actionModifierFlags(), 0u);
    // The first Delete leaves "a" and sends nothing; the second empties the field and adds the ""
    // entry.
    window.sendEvent(key(KeyCode::Delete, "\x7f"));
    window.sendEvent(key(KeyCode::Delete, "\x7f"));
    EXPECT_EQ(target->heard, (std::vector<std::string> { "ab", "ab shift", "" }));
}

TEST(SegmentedControl, OnlyEnabledSegmentsAreChosen)
{
    Window window({ 0, 0, 300, 100 }, WindowStyleTitled);
    auto control = std::make_shared<SegmentedControl>(graphics::Rect { 10, 10, 100, 24 }, std::vector<std::string> { "<", ">" });
    auto target = std::make_shared<Target>();
    control->setTarget(target.get());
    control->setAction("segment:");
    window.contentView()->addSubview(control);
    control->setEnabled(false, 0);

    // The control spans x 10 to 110, so 20 hits disabled segment 0 and 90 hits segment 1.
    for (double x : { 20.0, 90.0 }) {
        window.sendEvent(click(x, 20, EventType::LeftMouseDown));
        window.sendEvent(click(x, 20, EventType::LeftMouseUp));
    }
    EXPECT_EQ(target->heard, (std::vector<std::string> { "1" }));
    EXPECT_EQ(control->segmentAtPoint({ 200, 20 }), -1);
    control->setEnabled(true, 0);
    // No release follows: the press alone already sends the action.
    window.sendEvent(click(20, 20, EventType::LeftMouseDown));
    EXPECT_EQ(target->heard, (std::vector<std::string> { "1", "0" }));
}
