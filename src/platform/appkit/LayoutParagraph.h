#pragma once
// One paragraph of a layout: the characters up to and including a line terminator (LF, CR, CR LF,
// U+0085, U+2028, U+2029), or the text after the last one. Laid out, it is a series of segments
// (each a Pango layout of its own) and the line fragments they hold; its temporary attributes are
// kept with it, so that an edit moves or trims only the runs of the paragraphs it touched.

#include "platform/appkit/LayoutSegment.h"
#include "platform/appkit/LineFragments.h"
#include "platform/appkit/TemporaryRuns.h"
#include "platform/foundation/UString.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace appkit {

struct LayoutParagraph {
    int64_t length = 0;
    int terminatorLength = 0;
    std::vector<LayoutSegment> segments;
    LineFragments lines;
    bool laidOut = false;
    // After edits that kept the segments: how many characters at the start and at the end of the
    // content are still those the segments were made for (an edit in a long paragraph lays out
    // again only the segments around what changed). None when everything must be laid out again.
    struct Unchanged {
        int64_t head;
        int64_t tail;
    };
    std::optional<Unchanged> unchanged;
    int64_t laidOutLength = 0; // the content length the segments were made for
    TemporaryRuns temporary;

    int64_t contentLength() const { return length - terminatorLength; }
    // Marks the segments that meet the characters [from, to) for their lines to be painted again
    // when they are drawn, if their runs changed (always when `askDelegate`).
    void markPaintStale(int64_t from, int64_t to, bool askDelegate = false);

    // Checks (VD_ASSERT) that the laid-out paragraph's segments follow each other from its start to
    // the end of its content, each beginning where one of its lines does, and that the lines follow
    // each other without gaps, stacked top to bottom. Costs what laying the paragraph out costs.
    void checkLayout() const;
    // Checks that the paragraph, starting at `start` in `text`, ends with the terminator it counts
    // (and the text's last paragraph with none).
    void checkTerminator(foundation::UStringView text, int64_t start, bool last) const;
};

// Where the paragraphs of `text` in [from, to) end: their lengths with the terminator, which is
// CR LF or one unit. `includeFinal`: the text after the last terminator (empty, perhaps) is a
// paragraph too.
struct ParagraphSpan {
    int64_t length;
    int terminatorLength;
};
std::vector<ParagraphSpan> splitParagraphs(foundation::UStringView text, int64_t from, int64_t to, bool includeFinal);

} // namespace appkit
