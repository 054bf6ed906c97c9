#pragma once
// A scroller of a scroll view: a knob whose length shows how much of the document is visible and
// whose position shows where. Overlay scrollers are drawn over the content, knob only, and show
// while the view scrolls; legacy ones sit beside the content with a track. Dragging the knob or
// clicking the track scrolls the scroll view that holds the scroller.

#include "platform/appkit/View.h"

namespace appkit {

enum class ScrollerStyle { Legacy, Overlay };
// The knob's colour: dark, light, or (by default) whichever stands out from the scroll view's
// background.
enum class ScrollerKnobStyle { Default, Dark, Light };

class Scroller : public View {
public:
    enum class Orientation { Vertical, Horizontal };

    Scroller(graphics::Rect frame, Orientation orientation);

    // The width of a vertical scroller (the height of a horizontal one) in a style.
    static double scrollerWidth(ScrollerStyle style);

    Orientation orientation() const { return m_orientation; }
    ScrollerStyle scrollerStyle() const { return m_style; }
    void setScrollerStyle(ScrollerStyle style);
    ScrollerKnobStyle knobStyle() const { return m_knobStyle; }
    void setKnobStyle(ScrollerKnobStyle style);

    // Position of the knob, 0 at the document's start (top or left) to 1 at its end.
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    // The share of the document that shows, 0…1.
    double knobProportion() const { return m_proportion; }
    void setKnobProportion(double proportion);

    // The knob in this view's coordinates (flipped: y grows downward from the top).
    graphics::Rect knobRect() const;
    bool isTrackingKnob() const { return m_dragging; }

    bool isFlipped() const override { return true; }
    void drawRect(const graphics::Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    graphics::Rect trackRect() const;
    double along(graphics::Point point) const;
    double knobLength() const;
    // Sets the value from a pointer position and tells the scroll view.
    void trackTo(double knobStart);

    Orientation m_orientation;
    ScrollerStyle m_style = ScrollerStyle::Overlay;
    ScrollerKnobStyle m_knobStyle = ScrollerKnobStyle::Default;
    double m_value = 0;
    double m_proportion = 1;
    bool m_dragging = false;
    double m_grabOffset = 0; // from the knob's start to the pointer at the press
};

} // namespace appkit
