#pragma once
// A row of segments, each with a label and its own enabled state; a click on an enabled segment
// selects it and sends the action (momentary: the selection is what the action reads).

#include "platform/appkit/Control.h"

#include <string>
#include <vector>

namespace appkit {

class SegmentedControl : public Control {
public:
    explicit SegmentedControl(graphics::Rect frame = {}, std::vector<std::string> labels = {});

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    const std::string& labelForSegment(int segment) const;
    void setLabel(std::string label, int segment);
    bool isEnabledForSegment(int segment) const;
    using Control::setEnabled;
    void setEnabled(bool enabled, int segment);
    // -1 when none.
    int selectedSegment() const { return m_selectedSegment; }
    void setSelectedSegment(int segment);
    // The segment under a point of the control's own coordinates, or -1.
    int segmentAtPoint(graphics::Point point) const;

    void mouseDown(const Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    struct Segment {
        std::string label;
        bool enabled = true;
    };
    std::vector<Segment> m_segments;
    int m_selectedSegment = -1;
};

} // namespace appkit
