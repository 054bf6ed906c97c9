#pragma once
// Draws the lines of laid-out paragraphs in their colours: the storage's colours, backgrounds and
// underlines and the temporary ones the layout manager's delegate lets through, applied to a
// line's runs when it is first drawn and kept with its segment until its attributes change.

#include "platform/appkit/LayoutParagraph.h"

typedef struct _cairo cairo_t;
typedef struct _PangoAttrList PangoAttrList;

namespace appkit {

class LayoutManager;

class SegmentPainter {
public:
    // Paints the text of `manager`'s storage as it draws now: on screen or on paper, with the
    // temporary attributes its delegate (if any) chooses.
    explicit SegmentPainter(LayoutManager& manager) : m_manager(manager) {}

    // Draws `line` of `paragraph`, which starts at `start` in the text, with its baseline's left
    // end at the current point of `cr`.
    void drawLine(cairo_t* cr, LayoutParagraph& paragraph, int64_t start, const LineFragment& line);

private:
    // Before drawing a segment: drops its painted runs if its attributes changed since.
    void dropStalePaint(const LayoutParagraph& paragraph, LayoutSegment& segment);
    // The runs `line` of `segment` is drawn with, made when it is first drawn.
    GSList* paintedRuns(const LayoutParagraph& paragraph, LayoutSegment& segment, int64_t start, const LineFragment& line);
    // The colours, backgrounds and underlines of the paragraph's characters [lineFrom, lineTo) of
    // the segment, in its layout's bytes.
    PangoAttrList* paintAttributes(const LayoutParagraph& paragraph, const LayoutSegment& segment, int64_t start, int64_t lineFrom, int64_t lineTo);
    void addStorageAttributes(PangoAttrList* list, const LayoutSegment& segment, int64_t start, int64_t lineFrom, int64_t lineTo);
    // The temporary attributes of the runs that meet the line, as the delegate wants them drawn.
    void addTemporaryAttributes(PangoAttrList* list, const LayoutParagraph& paragraph, const LayoutSegment& segment, int64_t start,
                                int64_t lineFrom, int64_t lineTo);

    LayoutManager& m_manager;
};

} // namespace appkit
