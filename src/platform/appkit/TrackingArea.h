#pragma once
// A region of a view in which the window reports the pointer entering, leaving and moving to an
// owner, with the platform's option bits.

#include "platform/appkit/Responder.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>

namespace appkit {

class View;

enum TrackingAreaOptions : uint32_t {
    TrackingMouseEnteredAndExited = 0x01,
    TrackingMouseMoved = 0x02,
    TrackingCursorUpdate = 0x04,
    TrackingActiveWhenFirstResponder = 0x10,
    TrackingActiveInKeyWindow = 0x20,
    TrackingActiveInActiveApp = 0x40,
    TrackingActiveAlways = 0x80,
    TrackingAssumeInside = 0x100,
    TrackingInVisibleRect = 0x200,
    TrackingEnabledDuringMouseDrag = 0x400,
};

class TrackingArea {
public:
    TrackingArea(graphics::Rect rect, uint32_t options, Responder* owner, foundation::Json userInfo = nullptr)
        : m_rect(rect), m_options(options), m_owner(weakReferenceTo(owner)), m_userInfo(std::move(userInfo)) {}

    // In the coordinates of the view it is added to.
    graphics::Rect rect() const { return m_rect; }
    uint32_t options() const { return m_options; }
    Responder* owner() const { return m_owner.lock().get(); }
    // The owner, kept alive while the caller holds the answer (see `Responder::weakReference`).
    std::shared_ptr<Responder> lockOwner() const { return m_owner.lock(); }
    const foundation::Json& userInfo() const { return m_userInfo; }
    View* view() const { return m_view; }

private:
    friend class View;
    graphics::Rect m_rect;
    uint32_t m_options;
    std::weak_ptr<Responder> m_owner;
    foundation::Json m_userInfo;
    View* m_view = nullptr;
};

} // namespace appkit
