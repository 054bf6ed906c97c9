#pragma once
// Lays out a text storage in a text container and draws it.
//
// A glyph index is a UTF-16 index: glyph and character ranges are the same ranges. The text is
// split into paragraphs at line terminators (LF, CR, CR LF, U+0085, U+2028, U+2029); each has its
// own Pango layout with its own UTF-16 to UTF-8 map, wrapped at the container's width. Paragraph
// lengths and heights sit in running totals, so an edit lays out again only the paragraphs it
// touched, and finding the paragraph at a character or at a height is logarithmic.
//
// A long wrapped paragraph (a line of a hundred thousand characters) is laid out in segments of
// about `kSegmentLength` characters, each a Pango layout of its own that starts where a wrapped
// line starts, so that the lines are those of the whole paragraph. An edit inside such a paragraph
// lays out again from the segment two lines above the edit until the lines meet those of an old
// segment boundary. Layouts hold the fonts only: colours, backgrounds and underlines are applied
// to a line's runs when it is drawn, so that a recolouring shapes no text again. Layout is made on
// demand: a query lays out what lies above the place it asks about (paragraphs not yet laid out
// count one line high meanwhile). The text after a final line terminator (or an empty text) is an
// empty last paragraph with a line fragment of its own.
//
// Coordinates are the container's: origin at its top-left, y downward.
//
// Temporary attributes are kept per paragraph, so an edit moves or trims only the runs of the
// paragraphs it touched. A delegate decides at drawing time which of them are drawn, on screen
// and on paper.
//
// The layout manager keeps the list of paragraphs and their running totals, and answers the
// queries; the jobs it hands on have files of their own: a paragraph and where paragraphs end
// (LayoutParagraph), laying one out in segments (ParagraphSegmenter, LayoutSegment), its line
// fragments (LineFragments), its temporary attribute runs (TemporaryRuns) and drawing its lines
// in their colours (SegmentPainter).

#include "platform/appkit/PrefixSums.h"
#include "platform/appkit/TemporaryAttributes.h"
#include "platform/appkit/TextContainer.h"
#include "platform/appkit/TextStorage.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace appkit {

class LayoutManager;
struct LayoutParagraph;
struct LineFragment;
struct ParagraphSpan;
struct TemporaryRun;
struct TemporaryRunPart;

class LayoutManagerDelegate {
public:
    virtual ~LayoutManagerDelegate() = default;
    // The temporary attributes to draw at `characterIndex`, given those set there: by default all
    // of them on screen and none on paper.
    virtual TemporaryAttributes shouldUseTemporaryAttributes(LayoutManager&, const TemporaryAttributes& attributes,
                                                             bool drawingToScreen, foundation::Utf16Offset characterIndex)
    {
        return drawingToScreen ? attributes : TemporaryAttributes {};
    }
};

class LayoutManager {
public:
    LayoutManager();
    virtual ~LayoutManager();
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    TextStorage* textStorage() const { return m_storage; }
    // Attaches to `storage` (detaching from the previous one) and lays it out from scratch.
    void setTextStorage(TextStorage* storage);
    TextContainer& textContainer() { return m_container; }
    // The font and style of an empty text's line (a text view's typing attributes).
    void setTypingAttributes(const StorageAttributes& attributes);
    // Lays everything out again (after the container's size or padding changed).
    void textContainerChangedGeometry();

    std::shared_ptr<LayoutManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LayoutManagerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Called after every change that changes what is drawn or the used size (an owning view
    // redraws and resizes).
    void setInvalidationHandler(std::function<void()> handler) { m_invalidated = std::move(handler); }

    // Called by the text storage for every processed edit, before its notification goes out.
    void processEditing(TextStorage& storage, uint32_t editedMask, foundation::Range editedRange, foundation::Utf16Offset changeInLength);
    void textStorageWillGoAway(TextStorage* storage);

    foundation::Utf16Offset numberOfGlyphs() const;
    size_t paragraphCount() const { return m_paragraphs.size(); }
    // How many paragraph layouts were made since the storage was set (tests and benchmarks).
    uint64_t paragraphLayoutCount() const { return m_layoutCount; }
    // How many characters went through Pango's line breaking since the storage was set (tests and
    // benchmarks): an edit in a long paragraph lays out a segment, not the paragraph.
    uint64_t charactersLaidOut() const { return m_charactersLaidOut; }

    // The length of a long paragraph's segments, in UTF-16 units; paragraphs of up to twice this
    // are laid out whole.
    static constexpr int64_t kSegmentLength = 1024;

    void ensureLayoutForCharacterRange(foundation::Range range);
    // The line fragment holding the glyph (the last one for the text's length), and its glyphs
    // (the terminator belongs to the paragraph's last line).
    graphics::Rect lineFragmentRectForGlyphAtIndex(foundation::Utf16Offset index, foundation::Range* effectiveGlyphRange = nullptr);
    // The empty last line's fragment when the text is empty or ends with a line terminator; a
    // zero rectangle otherwise.
    graphics::Rect extraLineFragmentRect();
    // Where the caret stands before the character at `index`: x, the line's top and its height
    // without line spacing (the width is 0).
    graphics::Rect insertionPointRectForCharacterIndex(foundation::Utf16Offset index);
    // Where the glyph at `index` stands inside its line fragment: x from the fragment's left edge
    // (line fragment padding included), y at the baseline from the fragment's top.
    graphics::Point locationForGlyphAtIndex(foundation::Utf16Offset index);
    // The glyphs of the line fragments that meet `rect`.
    foundation::Range glyphRangeForBoundingRect(const graphics::Rect& rect);
    // The smallest rectangle around the glyphs of `range`, line by line.
    graphics::Rect boundingRectForGlyphRange(foundation::Range range);
    // The rectangles a selection of `range` fills: one per line, reaching the container's right
    // edge where the range goes on past the line's end.
    std::vector<graphics::Rect> selectionRectsForCharacterRange(foundation::Range range);
    // The glyph under `point` (nearest on its line).
    foundation::Utf16Offset glyphIndexForPoint(graphics::Point point);
    // The caret position nearest to `point`: before or after the character under it, never inside
    // a character.
    foundation::Utf16Offset characterIndexForInsertionAtPoint(graphics::Point point);
    // The size all the text takes (line fragments at full container width).
    graphics::Rect usedRectForTextContainer();

    // Temporary attributes.
    void setTemporaryAttributes(const TemporaryAttributes& attributes, foundation::Range range);
    // The same over many ranges, in order and not overlapping, in one pass over each paragraph:
    // the colours of a long line's many tokens cost no more than the line's runs once.
    void setTemporaryAttributes(const TemporaryAttributes& attributes, std::span<const foundation::Range> ranges);
    // Gives `range` exactly the foreground colours `colours[i]` on `coloured[i]` (in order, not
    // overlapping) and none between them, keeping every other temporary attribute: a recolouring
    // of a long line in one pass over its runs, however many colours it sets.
    void replaceTemporaryForegroundColors(foundation::Range range, std::span<const foundation::Range> coloured,
                                          std::span<const graphics::Color> colours);
    void addTemporaryAttributes(const TemporaryAttributes& attributes, foundation::Range range);
    void removeTemporaryAttribute(TemporaryAttributeName name, foundation::Range range);
    // Removes the named mark (TemporaryAttributes::named) `name`.
    void removeTemporaryAttribute(std::string_view name, foundation::Range range);
    // Draws the characters of `range` again, asking the delegate afresh (after what it answers
    // changed without any attribute changing).
    void invalidateDisplayForCharacterRange(foundation::Range range);
    TemporaryAttributes temporaryAttributesAtCharacterIndex(foundation::Utf16Offset index, foundation::Range* effectiveRange = nullptr) const;

    // Drawing into `graphics::Context::current()`, whose user space must run y downward (a
    // flipped view); `origin` is where the container's top-left corner lies in it.
    virtual void drawBackgroundForGlyphRange(foundation::Range glyphRange, graphics::Point origin);
    virtual void drawGlyphsForGlyphRange(foundation::Range glyphRange, graphics::Point origin);
    bool isDrawingToScreen() const { return m_drawingToScreen; }
    void setDrawingToScreen(bool toScreen) { m_drawingToScreen = toScreen; }

private:
    // The paragraphs an edit of the characters touched, and where they lie before and after it.
    struct EditedRegion {
        int64_t editStart;
        int64_t oldEnd;      // the edit's end in the text before it
        int64_t delta;       // the change in length
        size_t first;        // the paragraphs touched, first to last
        size_t last;
        int64_t regionStart;  // where the first starts
        int64_t regionNewEnd; // where the last ends after the edit
        bool atEnd;           // the last paragraph touched is the text's last
    };
    using Paragraphs = std::vector<std::unique_ptr<LayoutParagraph>>;

    size_t paragraphIndexForCharacter(foundation::Utf16Offset index) const;
    size_t paragraphIndexForY(double y);
    foundation::Utf16Offset paragraphStart(size_t index) const;
    double paragraphTop(size_t index) const;
    void ensureLayoutThrough(size_t index);
    void layOut(size_t index, int64_t start);
    double xForOffset(const LayoutParagraph& paragraph, const LineFragment& line, int64_t offsetInParagraph) const;
    // The range of `line`'s glyphs, the terminator with the paragraph's last line.
    foundation::Range glyphRangeOfLine(const LayoutParagraph& paragraph, int64_t start, const LineFragment& line) const;
    // Where a caret at `index` (kept within the text) stands, its paragraph laid out.
    struct CaretPlace {
        size_t paragraphIndex;
        const LayoutParagraph* paragraph;
        const LineFragment* line;
        int64_t offsetInParagraph;
        double x;
    };
    CaretPlace caretPlace(foundation::Utf16Offset index);
    // What Pango finds at `x` (from the container's left edge) on the paragraph's `line`: the byte
    // of the grapheme there, and how many characters to pass for the edge nearer to `x`.
    std::pair<int, int> hitTest(const LayoutParagraph& paragraph, const LineFragment& line, double x) const;
    void rebuildFromStorage();
    void estimateLineHeight();
    void rebuildTotals();
    void invalidateParagraphs(size_t first, size_t last);
    void invalidated();

    // The steps of an edit of the characters.
    EditedRegion editedRegion(foundation::UStringView text, foundation::Range editedRange, int64_t delta) const;
    // The paragraphs that take the place of the touched ones, with their temporary runs.
    Paragraphs replacementParagraphs(const EditedRegion& region, const std::vector<ParagraphSpan>& spans);
    // As many paragraphs as before: each takes the old one's place, segments and lines.
    void replaceParagraphsOneForOne(const EditedRegion& region, Paragraphs& replacements);
    void spliceParagraphs(const EditedRegion& region, Paragraphs& replacements, const std::vector<ParagraphSpan>& spans);
    // Debug builds: what an edit replaced adds up with the text.
    void checkEditedParagraphs(size_t first, size_t count) const;

    template<typename Change>
    void changeTemporaryAttributes(std::span<const foundation::Range> ranges, Change&& change);
    // The parts of `ranges` from `next` on (each from `done` on) that lie in the paragraph
    // [start, end), in the paragraph's offsets, into `parts`; answers the first range not wholly
    // taken.
    size_t partsInParagraph(std::span<const foundation::Range> ranges, size_t next, int64_t done, int64_t start, int64_t end,
                            std::vector<TemporaryRunPart>& parts) const;
    // Where the foreground colours `colours[i]` on `pieces[i]` (in order, without gaps) first and
    // last differ from those set now: the first differing character, and the end of the last; the
    // end and the start of the pieces when none differs.
    foundation::Utf16Offset firstForegroundDifference(std::span<const foundation::Range> pieces,
                                                      std::span<const std::optional<graphics::Color>> colours) const;
    foundation::Utf16Offset lastForegroundDifference(std::span<const foundation::Range> pieces,
                                                     std::span<const std::optional<graphics::Color>> colours) const;

    TextStorage* m_storage = nullptr;
    TextContainer m_container;
    StorageAttributes m_typingAttributes;
    std::weak_ptr<LayoutManagerDelegate> m_delegate;
    std::function<void()> m_invalidated;
    Paragraphs m_paragraphs;
    PrefixSums<int64_t> m_lengths;
    PrefixSums<double> m_heights;
    // Every paragraph before this one is laid out.
    size_t m_firstInvalid = 0;
    double m_estimatedHeight = 15;
    uint64_t m_layoutCount = 0;
    uint64_t m_charactersLaidOut = 0;
    // The runs a change of temporary attributes makes, kept between changes for its room.
    std::vector<TemporaryRun> m_runScratch;
    bool m_drawingToScreen = true;
};

} // namespace appkit
