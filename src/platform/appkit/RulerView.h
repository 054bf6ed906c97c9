#pragma once
// A ruler beside a scroll view's clip view: a vertical ruler stands at its left edge, as tall as
// the clip view, and is redrawn whenever the clip view scrolls. It is flipped (y grows downward
// from the top) and knows the view it measures (its client view, usually the document view).
// Subclasses draw the marks (line numbers); the base class draws nothing.

#include "platform/appkit/View.h"

#include <memory>

namespace appkit {

class ScrollView;

enum class RulerOrientation { Horizontal, Vertical };

class RulerView : public View {
public:
    RulerView(ScrollView* scrollView, RulerOrientation orientation);

    // The scroll view the ruler was made for; null once that is gone.
    ScrollView* scrollView() const;
    RulerOrientation orientation() const { return m_orientation; }

    View* clientView() const;
    void setClientView(View* view);

    double ruleThickness() const { return m_ruleThickness; }
    void setRuleThickness(double thickness);
    // The ruler's width (a vertical ruler) that the scroll view makes room for.
    virtual double requiredThickness() const { return m_ruleThickness; }

    bool isFlipped() const override { return true; }

private:
    std::weak_ptr<Responder> m_scrollView;
    std::weak_ptr<Responder> m_clientView;
    RulerOrientation m_orientation;
    double m_ruleThickness = 16;
};

} // namespace appkit
