/*
 * Links a ruler to its scroll view and to the view it measures by weak references, so it keeps
 * neither alive, and has the scroll view lay itself out again when its thickness changes.
 */
#include "platform/appkit/RulerView.h"

#include "platform/appkit/ScrollView.h"

namespace appkit {

RulerView::RulerView(ScrollView* scrollView, RulerOrientation orientation)
    : m_scrollView(weakReferenceTo(scrollView))
    , m_orientation(orientation)
{
}

ScrollView* RulerView::scrollView() const { return static_cast<ScrollView*>(m_scrollView.lock().get()); }

View* RulerView::clientView() const { return static_cast<View*>(m_clientView.lock().get()); }

void RulerView::setClientView(View* view) { m_clientView = weakReferenceTo(view); }

void RulerView::setRuleThickness(double thickness)
{
    m_ruleThickness = thickness;
    if (ScrollView* owner = scrollView())
        owner->tile();
}

} // namespace appkit
