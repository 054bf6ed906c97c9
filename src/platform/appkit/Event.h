#pragma once
// An input event as a window receives it: mouse events with their location in window
// coordinates (origin at the bottom-left of the content area, y upward) and click count, key
// events with key code, characters and modifiers, scroll-wheel events with their deltas.

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <string>

namespace appkit {

class Window;

enum class EventType {
    LeftMouseDown,
    LeftMouseUp,
    LeftMouseDragged,
    RightMouseDown,
    RightMouseUp,
    MouseMoved,
    MouseEntered,
    MouseExited,
    FlagsChanged, // a modifier key went down or up; `modifierFlags` holds the new state
    KeyDown,
    KeyUp,
    ScrollWheel,
};

// Modifier flags with the platform's bit values.
enum ModifierFlags : uint32_t {
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
};

// Key codes of the keys the controls handle, with the platform's values.
namespace KeyCode {
inline constexpr uint16_t Return = 36;
inline constexpr uint16_t Tab = 48;
inline constexpr uint16_t Space = 49;
inline constexpr uint16_t Delete = 51; // backspace
inline constexpr uint16_t Escape = 53;
inline constexpr uint16_t KeypadEnter = 76;
inline constexpr uint16_t ForwardDelete = 117;
inline constexpr uint16_t Home = 115;
inline constexpr uint16_t PageUp = 116;
inline constexpr uint16_t PageDown = 121;
inline constexpr uint16_t End = 119;
inline constexpr uint16_t LeftArrow = 123;
inline constexpr uint16_t RightArrow = 124;
inline constexpr uint16_t DownArrow = 125;
inline constexpr uint16_t UpArrow = 126;
inline constexpr uint16_t Other = 0xFFFF;
}

class TrackingArea;

struct Event {
    EventType type = EventType::MouseMoved;
    graphics::Point locationInWindow;
    int clickCount = 0;
    uint32_t modifierFlags = 0;
    uint16_t keyCode = KeyCode::Other;
    std::string characters; // UTF-8
    double timestamp = 0;
    Window* window = nullptr;
    TrackingArea* trackingArea = nullptr; // for entered and exited events
    // Scroll-wheel movement in points, positive when the content moves right or down.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false; // a touchpad's smooth deltas rather than wheel steps

    bool isMouseUp() const { return type == EventType::LeftMouseUp || type == EventType::RightMouseUp; }
};

} // namespace appkit
