/*
 * Keeps the range, value, style and animation state that drawing reads. Values are stored as given
 * and limited to the range only when drawn, so the minimum, maximum and value can be set in any
 * order.
 */
#pragma once
// A progress indicator: a bar with a value between a minimum and a maximum, or indeterminate; the
// spinning style turns while animating.

#include "platform/appkit/View.h"

namespace appkit {

class ProgressIndicator : public View {
public:
    enum class Style { Bar = 0, Spinning = 1 };
    using View::View;
    ~ProgressIndicator() override;

    Style style() const { return m_style; }
    void setStyle(Style style);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; setNeedsDisplay(true); }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; setNeedsDisplay(true); }
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool shown) { m_displayedWhenStopped = shown; setNeedsDisplay(true); }

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    Style m_style = Style::Bar;
    // While this is true the bar ignores the value, so showing a measured amount takes
    // setIndeterminate(false) as well as setDoubleValue.
    bool m_indeterminate = true;
    double m_minValue = 0;
    double m_maxValue = 100;
    double m_value = 0;
    // When false, drawRect paints nothing unless the animation is running, whatever the style.
    bool m_displayedWhenStopped = true;
    bool m_animating = false;
    double m_animationStart = 0;
    // Untyped so that this header needs no timer include; stopAnimation casts it back, so it must
    // hold nothing but a dispatch::Timer.
    std::shared_ptr<void> m_timer;
};

} // namespace appkit
