// A paragraph of tens of thousands of characters is laid out in segments: its wrapped lines must
// be those of the whole paragraph laid out at once, before and after edits, and a text view must
// move the caret, hit-test, select and draw on it as on any other line.

#include "TextViewHarness.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/PangoText.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <memory>
#include <random>

using namespace texttest;
using graphics::Rect;

namespace {

constexpr double kWidth = 300;

// Code of `length` characters: quoted texts joined by "+", a long word now and then, a comment
// at the end.
std::u16string quotedLine(size_t length)
{
    std::u16string line;
    for (int i = 0; line.size() + 6 < length; ++i)
        line += i % 17 == 16 ? u"averyveryverylongidentifierthatwrapsonitsown " : u"s = \"ab\" + 'cd' + x ";
    line.resize(length - 6, u' ');
    return line + u"# note";
}

// Where the wrapped lines of `text` start when Pango lays it out whole, in the code font at the
// container's wrapping width (ASCII only: bytes are UTF-16 offsets).
std::vector<int64_t> wholeParagraphLineStarts(const std::u16string& text, const appkit::TextContainer& container)
{
    std::vector<int> offsets;
    const std::string utf8 = graphics::utf8ForPango(text, offsets);
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_layout_new(graphics::sharedPangoContext()), &g_object_unref);
    pango_layout_set_font_description(layout.get(), codeAttributes().font->pangoDescription());
    pango_layout_set_width(layout.get(), int(container.wrappingWidth() * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout.get(), utf8.data(), int(utf8.size()));
    std::vector<int64_t> starts;
    for (GSList* line = pango_layout_get_lines_readonly(layout.get()); line; line = line->next)
        starts.push_back(static_cast<PangoLayoutLine*>(line->data)->start_index);
    return starts;
}

// Where the layout manager's lines start, found line by line through the fragments.
std::vector<int64_t> laidOutLineStarts(appkit::LayoutManager& layout, int64_t length)
{
    std::vector<int64_t> starts;
    for (int64_t at = 0; at < length || starts.empty();) {
        foundation::Range line;
        layout.lineFragmentRectForGlyphAtIndex(U(at), &line);
        starts.push_back(line.location.value);
        at = line.end().value;
        if (line.length.value == 0)
            break;
    }
    return starts;
}

} // namespace

TEST(LongParagraphs, SegmentsWrapAsTheWholeParagraphDoesBeforeAndAfterEdits)
{
    LaidOutText text(quotedLine(40'000), kWidth);
    std::vector<int64_t> expected = wholeParagraphLineStarts(text.storage.string(), text.layout.textContainer());
    ASSERT_GT(expected.size(), 300u);
    EXPECT_EQ(laidOutLineStarts(text.layout, text.storage.length().value), expected);
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), double(expected.size()) * kLineHeight);

    // Edits anywhere, that shorten words, lengthen them, add spaces and join words: each lays out
    // a few segments, not the paragraph, and the lines stay those of the whole paragraph.
    const std::u16string pieces[] = { u"x", u" ", u"longerword", u"\"", u"a b c d e f g h i j k l m n o p q r s t u v w x y z " };
    std::mt19937 random(7);
    for (int step = 0; step < 120; ++step) {
        const int64_t length = text.storage.length().value;
        const int64_t at = int64_t(random() % uint64_t(length));
        const int64_t removed = std::min<int64_t>(length - at, int64_t(random() % 12));
        const uint64_t before = text.layout.charactersLaidOut();
        text.replace(at, removed, pieces[random() % std::size(pieces)]);
        text.layout.ensureLayoutForCharacterRange(R(0, text.storage.length().value));
        EXPECT_LT(text.layout.charactersLaidOut() - before, uint64_t(12 * appkit::LayoutManager::kSegmentLength)) << "step " << step;
        if (step % 10 == 0) {
            ASSERT_EQ(laidOutLineStarts(text.layout, text.storage.length().value),
                      wholeParagraphLineStarts(text.storage.string(), text.layout.textContainer()))
                << "step " << step << " at " << at;
        }
    }
    // A narrower container wraps everything again, still as the whole paragraph.
    text.layout.textContainer().setContainerSize({ 170, appkit::TextContainer::kUnbounded });
    text.layout.textContainerChangedGeometry();
    EXPECT_EQ(laidOutLineStarts(text.layout, text.storage.length().value),
              wholeParagraphLineStarts(text.storage.string(), text.layout.textContainer()));
}

namespace {

// Draws the layout's lines that meet the rows [top, top + 60) of the container into an image
// and counts the strongly red pixels.
int redPixelsDrawn(appkit::LayoutManager& layout, double top)
{
    const int width = int(kWidth), height = 60;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                                                                               &cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    {
        graphics::Context context(cr, graphics::Context::Origin::TopLeft, height);
        graphics::Context::CurrentScope scope(context);
        layout.drawGlyphsForGlyphRange(layout.glyphRangeForBoundingRect(Rect(0, top, width, height)), { 0, -top });
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = data + y * stride + x * 4; // B G R A
            if (pixel[3] > 200 && pixel[2] > 200 && pixel[1] < 60 && pixel[0] < 60)
                ++count;
        }
    return count;
}

} // namespace

TEST(LongParagraphs, ATextViewMovesTheCaretHitTestsSelectsAndDrawsDeepInALongLine)
{
    TextViewHarness harness(u"first\n" + quotedLine(60'000) + u"\nlast", { 0, 0, kWidth, 200 });
    appkit::TextView& view = *harness.view;
    appkit::LayoutManager& layout = view.layoutManager();
    const int64_t lineStart = 6;

    // Down arrow, line by line across segment boundaries: one wrapped line lower each time, and a
    // click on the caret's place finds the caret's index again.
    view.setSelectedRange(R(lineStart + 30'000, 0));
    Rect caret = layout.insertionPointRectForCharacterIndex(view.selectedRange().location);
    for (int i = 0; i < 40; ++i) {
        view.moveDown();
        const Rect next = layout.insertionPointRectForCharacterIndex(view.selectedRange().location);
        ASSERT_DOUBLE_EQ(next.minY(), caret.minY() + kLineHeight) << "step " << i;
        caret = next;
        EXPECT_EQ(layout.characterIndexForInsertionAtPoint({ caret.minX(), caret.midY() }), view.selectedRange().location) << "step " << i;
    }
    // A caret at the end of a wrapped line and at the start of the next stand on different lines.
    foundation::Range wrapped;
    layout.lineFragmentRectForGlyphAtIndex(view.selectedRange().location, &wrapped);
    EXPECT_LT(layout.insertionPointRectForCharacterIndex(wrapped.location - U(1)).minY(), layout.insertionPointRectForCharacterIndex(wrapped.location).minY());
    // Right arrow over the whole of a wrapped line ends on the next one.
    view.setSelectedRange(R(wrapped.location.value, 0));
    for (int64_t i = 0; i < wrapped.length.value; ++i)
        view.moveRight();
    EXPECT_EQ(view.selectedRange().location, wrapped.end());

    // Selection rectangles: one per wrapped line of the range, reaching the right edge where it
    // goes on.
    const std::vector<Rect> rects = layout.selectionRectsForCharacterRange(R(wrapped.location.value, 3 * wrapped.length.value));
    ASSERT_GE(rects.size(), 3u);
    EXPECT_DOUBLE_EQ(rects[1].minY(), rects[0].minY() + kLineHeight);
    EXPECT_DOUBLE_EQ(rects[0].maxX(), kWidth);
    // A whole wrapped line's box is that of its characters, and a box of many lines is theirs.
    const Rect whole = layout.boundingRectForGlyphRange(wrapped);
    const Rect pieces = layout.boundingRectForGlyphRange(R(wrapped.location.value, wrapped.length.value - 1))
                            .unionWith(layout.boundingRectForGlyphRange(R(wrapped.end().value - 1, 1)));
    EXPECT_NEAR(whole.minX(), pieces.minX(), 0.01);
    EXPECT_NEAR(whole.maxX(), pieces.maxX(), 0.01);
    EXPECT_EQ(whole.minY(), pieces.minY());
    const Rect lines = layout.boundingRectForGlyphRange(R(wrapped.location.value, 3 * wrapped.length.value));
    EXPECT_DOUBLE_EQ(lines.minY(), whole.minY());
    EXPECT_DOUBLE_EQ(lines.maxY(), layout.lineFragmentRectForGlyphAtIndex(wrapped.location + U(3 * wrapped.length.value - 1)).maxY());
    EXPECT_GE(lines.width(), whole.width());

    // A colour deep in the line is drawn where its characters are, and nowhere once removed;
    // typing in front of it moves it along.
    const Rect place = layout.boundingRectForGlyphRange(R(wrapped.location.value, 8));
    appkit::TemporaryAttributes red;
    red.foregroundColor = graphics::Color { 1, 0, 0, 1 };
    layout.setTemporaryAttributes(red, R(wrapped.location.value, 8));
    EXPECT_GT(redPixelsDrawn(layout, place.minY()), 20);
    EXPECT_EQ(redPixelsDrawn(layout, place.minY() + 3 * kLineHeight), 0) << "only its own line is red";
    view.setSelectedRange(R(wrapped.location.value, 0));
    view.insertText(foundation::UString(u"\"\""));
    EXPECT_EQ(layout.temporaryAttributesAtCharacterIndex(wrapped.location + U(2)).foregroundColor, red.foregroundColor);
    EXPECT_GT(redPixelsDrawn(layout, place.minY()), 20);
    layout.removeTemporaryAttribute(appkit::TemporaryAttributeName::ForegroundColor, R(0, view.string().size()));
    EXPECT_EQ(redPixelsDrawn(layout, place.minY()), 0);
}
