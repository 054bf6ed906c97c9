#include "TextFixtures.h"

#include "platform/graphics/Context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace texttest;
using appkit::TemporaryAttributeName;
using appkit::TemporaryAttributes;
using graphics::Rect;

namespace {

std::u16string numberedLines(int count)
{
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text += foundation::fromUtf8("line " + std::to_string(i) + " = value\n");
    return text;
}

TemporaryAttributes foreground(graphics::Color color)
{
    TemporaryAttributes attributes;
    attributes.foregroundColor = color;
    return attributes;
}

} // namespace

TEST(LayoutManagerLines, EveryLineTerminatorStartsALineAndTheEmptyLastLineHasAFragment)
{
    // a CR b CR LF c U+2028 d LF: five lines, the last one empty.
    LaidOutText text(u"a\rb\r\nc\u2028d\n");
    struct Case {
        int64_t index;
        double top;
        foundation::Range lineGlyphs;
    };
    const Case cases[] = {
        { 0, 0, R(0, 2) },  { 1, 0, R(0, 2) },  // "a" and its CR
        { 2, 20, R(2, 3) }, { 4, 20, R(2, 3) }, // "b", CR LF is one terminator
        { 5, 40, R(5, 2) },                     // "c" U+2028
        { 7, 60, R(7, 2) },                     // "d" LF
        { 9, 80, R(9, 0) },                     // the empty last line
    };
    for (const Case& c : cases) {
        foundation::Range glyphs;
        Rect fragment = text.layout.lineFragmentRectForGlyphAtIndex(U(c.index), &glyphs);
        EXPECT_DOUBLE_EQ(fragment.minY(), c.top) << c.index;
        EXPECT_DOUBLE_EQ(fragment.height(), kLineHeight) << c.index;
        EXPECT_EQ(glyphs, c.lineGlyphs) << c.index;
    }
    EXPECT_EQ(text.layout.extraLineFragmentRect(), Rect(0, 80, appkit::TextContainer::kUnbounded, kLineHeight));
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), 5 * kLineHeight);
    EXPECT_EQ(text.layout.paragraphCount(), 5u);

    // Without a final terminator there is no extra fragment; an empty text has one at the top.
    LaidOutText closed(u"a\nb");
    EXPECT_TRUE(closed.layout.extraLineFragmentRect().isEmpty());
    // An empty text's line takes the typing attributes.
    LaidOutText empty(u"");
    empty.layout.setTypingAttributes(codeAttributes());
    EXPECT_EQ(empty.layout.extraLineFragmentRect(), Rect(0, 0, appkit::TextContainer::kUnbounded, kLineHeight));
    EXPECT_EQ(empty.layout.insertionPointRectForCharacterIndex(U(0)).height(), 16);
}

TEST(LayoutManagerLines, PointsMapToCaretPositionsOnTheRightLine)
{
    LaidOutText text(u"abc\r\nde\u2028\n");
    const double right = 500, below = 1000;
    struct Case {
        graphics::Point point;
        int64_t index;
    };
    const Case cases[] = {
        { { 0, 5 }, 0 },        // the start of the first line
        { { right, 5 }, 3 },    // past the end of "abc": before its CR LF, never between CR and LF
        { { right, 25 }, 7 },   // past "de": before U+2028
        { { right, 45 }, 8 },   // the empty line between U+2028 and LF
        { { 0, 65 }, 9 },       // the empty last line
        { { 0, below }, 9 },    // below everything: the end
        { { 10, -5 }, 0 },      // above everything: the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.layout.characterIndexForInsertionAtPoint(c.point), U(c.index)) << c.point.x << "," << c.point.y;
    // A glyph's location is its caret's x within its fragment, at the baseline.
    graphics::Point location = text.layout.locationForGlyphAtIndex(U(6));
    EXPECT_DOUBLE_EQ(location.x, text.layout.insertionPointRectForCharacterIndex(U(6)).minX());
    EXPECT_GT(location.y, 8);
    EXPECT_LT(location.y, 16);
    // Caret x grows along a line, and the glyph range of a band holds whole lines.
    EXPECT_LT(text.layout.insertionPointRectForCharacterIndex(U(1)).minX(), text.layout.insertionPointRectForCharacterIndex(U(2)).minX());
    EXPECT_EQ(text.layout.glyphRangeForBoundingRect(Rect(0, 21, 50, 10)), R(5, 3));
    EXPECT_EQ(text.layout.glyphRangeForBoundingRect(Rect(0, 5, 50, 30)), R(0, 8));
}

TEST(LayoutManagerLines, SurrogatePairsAndEmojiAreNeverSplitByAPoint)
{
    // "a", U+1F600 (a surrogate pair), a flag (two pairs), "b".
    LaidOutText text(u"a\U0001F600\U0001F1EB\U0001F1F7b");
    const double before = text.layout.insertionPointRectForCharacterIndex(U(1)).minX();
    const double after = text.layout.insertionPointRectForCharacterIndex(U(3)).minX();
    ASSERT_GT(after, before);
    for (double x = before; x <= after; x += 0.5) {
        foundation::Utf16Offset index = text.layout.characterIndexForInsertionAtPoint({ x, 5 });
        EXPECT_TRUE(index == U(1) || index == U(3)) << "x " << x << " gave " << index;
    }
    const double flagEnd = text.layout.insertionPointRectForCharacterIndex(U(7)).minX();
    for (double x = after + 0.5; x < flagEnd; x += 0.5) {
        foundation::Utf16Offset index = text.layout.characterIndexForInsertionAtPoint({ x, 5 });
        EXPECT_TRUE(index == U(3) || index == U(7)) << "x " << x << " gave " << index;
    }
}

// Pango names a place by the byte where a character starts; after a surrogate pair that byte is
// also where the pair's low half maps to, and the place is the character after the pair.
TEST(LayoutManagerLines, PlacesAfterASurrogatePairAreTheCharacterAfterIt)
{
    // A point on "b" after an emoji is over "b".
    LaidOutText text(u"\U0001F600b\n");
    const double bLeft = text.layout.insertionPointRectForCharacterIndex(U(2)).minX();
    const double bRight = text.layout.insertionPointRectForCharacterIndex(U(3)).minX();
    EXPECT_EQ(text.layout.glyphIndexForPoint({ (bLeft + bRight) / 2, 5 }), U(2));

    // A selection that ends with an emoji ends where the emoji does, not at the container's edge.
    LaidOutText ending(u"a\U0001F600\nb", 300);
    const std::vector<Rect> rects = ending.layout.selectionRectsForCharacterRange(R(0, 3));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_DOUBLE_EQ(rects[0].maxX(), ending.layout.insertionPointRectForCharacterIndex(U(3)).minX());

    // Wrapped between emoji: every line starts with a whole character, and a caret put past a
    // line's end stays out of a pair.
    std::u16string emoji;
    for (int i = 0; i < 12; ++i)
        emoji += u"\U0001F600";
    LaidOutText wrapped(emoji, 60);
    const auto insidePair = [&](int64_t offset) { return offset < int64_t(emoji.size()) && (emoji[size_t(offset)] & 0xFC00) == 0xDC00; };
    int lines = 0;
    for (int64_t at = 0; at < int64_t(emoji.size()); ++lines) {
        foundation::Range line;
        const Rect fragment = wrapped.layout.lineFragmentRectForGlyphAtIndex(U(at), &line);
        EXPECT_FALSE(insidePair(line.location.value)) << "line " << lines << " starts at " << line.location.value;
        EXPECT_FALSE(insidePair(line.end().value)) << "line " << lines << " ends at " << line.end().value;
        const foundation::Utf16Offset caret = wrapped.layout.characterIndexForInsertionAtPoint({ 59, fragment.midY() });
        EXPECT_FALSE(insidePair(caret.value)) << "line " << lines << " puts the caret at " << caret.value;
        ASSERT_GT(line.end().value, at);
        at = line.end().value;
    }
    EXPECT_GT(lines, 1) << "the emoji wrap";
}

TEST(LayoutManagerLines, LongParagraphsWrapAtTheContainerWidth)
{
    LaidOutText text(u"alpha beta gamma delta epsilon zeta eta theta\nnext", 120);
    foundation::Range first;
    text.layout.lineFragmentRectForGlyphAtIndex(U(0), &first);
    EXPECT_GT(first.length.value, 0);
    EXPECT_LT(first.length.value, 20) << "the first line ends where the text wraps";
    const int64_t next = 46;
    const double nextTop = text.lineTop(next);
    EXPECT_GE(nextTop, 2 * kLineHeight);
    EXPECT_EQ(std::fmod(nextTop, kLineHeight), 0);
    // A caret past the end of a wrapped line stays on that line.
    foundation::Utf16Offset end = text.layout.characterIndexForInsertionAtPoint({ 115, 5 });
    EXPECT_LE(end, first.end());
    // Narrower wrapping after a geometry change moves the next paragraph further down.
    text.layout.textContainer().setContainerSize({ 70, appkit::TextContainer::kUnbounded });
    text.layout.textContainerChangedGeometry();
    EXPECT_GT(text.lineTop(next), nextTop);
    // Selection rectangles: one per wrapped line, filling to the edge where the range goes on.
    std::vector<Rect> rects = text.layout.selectionRectsForCharacterRange(R(0, 50));
    ASSERT_GE(rects.size(), 4u);
    EXPECT_DOUBLE_EQ(rects[0].maxX(), 70);
}

TEST(LayoutManagerHeights, AnEditLaysOutOnlyTheParagraphsItTouched)
{
    LaidOutText text(numberedLines(200));
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), 201 * kLineHeight);
    text.layout.ensureLayoutForCharacterRange(R(0, text.storage.length().value));
    const uint64_t before = text.layout.paragraphLayoutCount();
    EXPECT_EQ(before, 201u);

    // A character typed in line 100, then the whole text queried again: one paragraph laid out.
    foundation::Range lineGlyphs;
    text.layout.lineFragmentRectForGlyphAtIndex(U(2000), &lineGlyphs);
    text.replace(lineGlyphs.location.value + 2, 0, u"x");
    text.layout.ensureLayoutForCharacterRange(R(0, text.storage.length().value));
    EXPECT_EQ(text.layout.paragraphLayoutCount() - before, 1u);

    // A Return near the top: two paragraphs, and everything below moves down one line.
    const int64_t lastLineStart = text.storage.length().value;
    const double lastTop = text.lineTop(lastLineStart);
    text.replace(30, 0, u"\n");
    EXPECT_DOUBLE_EQ(text.lineTop(lastLineStart + 1), lastTop + kLineHeight);
    EXPECT_EQ(text.layout.paragraphLayoutCount() - before, 3u);
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), 202 * kLineHeight);

    // Deleting three whole lines in one edit, in the middle, and a Backspace that joins two lines.
    foundation::Range middle;
    text.layout.lineFragmentRectForGlyphAtIndex(U(3000), &middle);
    text.replace(middle.location.value, 3 * middle.length.value, u"");
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), 199 * kLineHeight);
    text.replace(middle.location.value - 1, 1, u"");
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), 198 * kLineHeight);
    EXPECT_DOUBLE_EQ(text.lineTop(text.storage.length().value), 197 * kLineHeight);
    EXPECT_EQ(text.layout.paragraphCount(), 198u);
}

TEST(LayoutManagerHeights, ACarriageReturnJoinedByALineFeedBecomesOneTerminator)
{
    LaidOutText text(u"a\rb");
    EXPECT_EQ(text.layout.paragraphCount(), 2u);
    text.replace(2, 0, u"\n"); // "a\r\nb"
    EXPECT_EQ(text.layout.paragraphCount(), 2u);
    EXPECT_DOUBLE_EQ(text.lineTop(3), kLineHeight);
    text.replace(1, 1, u""); // "a\nb"
    EXPECT_EQ(text.layout.paragraphCount(), 2u);
    text.replace(1, 1, u""); // "ab"
    EXPECT_EQ(text.layout.paragraphCount(), 1u);
    EXPECT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), kLineHeight);
}

// Many ranges set at once colour exactly as the same ranges set one by one: over runs already
// there, across line ends, touching each other, and past the end of the text.
TEST(LayoutManagerTemporaryAttributes, ManyRangesAtOnceColourAsOneByOne)
{
    const std::u16string content = numberedLines(12);
    const int64_t length = static_cast<int64_t>(content.size());
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        LaidOutText batched(content), single(content);
        const graphics::Color old = graphics::Color::rgba(0, 0, 1), fresh = graphics::Color::rgba(round % 2, 1, 0);
        for (int i = 0; i < 5; ++i) {
            const foundation::Range earlier = R(static_cast<int64_t>(random() % length), static_cast<int64_t>(random() % 30));
            batched.layout.setTemporaryAttributes(foreground(i % 2 ? old : fresh), earlier);
            single.layout.setTemporaryAttributes(foreground(i % 2 ? old : fresh), earlier);
        }
        // Ranges in order, not overlapping, some touching, some across line ends, the last maybe
        // past the end.
        std::vector<foundation::Range> ranges;
        int64_t at = static_cast<int64_t>(random() % 5);
        while (at < length + 10) {
            const int64_t size = 1 + static_cast<int64_t>(random() % 25);
            ranges.push_back(R(at, size));
            at += size + static_cast<int64_t>(random() % 3) * static_cast<int64_t>(random() % 20);
        }
        batched.layout.setTemporaryAttributes(foreground(fresh), ranges);
        for (const foundation::Range& range : ranges)
            single.layout.setTemporaryAttributes(foreground(fresh), range);
        for (int64_t i = 0; i < length; ++i) {
            foundation::Range batchedRun, singleRun;
            const TemporaryAttributes a = batched.layout.temporaryAttributesAtCharacterIndex(U(i), &batchedRun);
            const TemporaryAttributes b = single.layout.temporaryAttributesAtCharacterIndex(U(i), &singleRun);
            ASSERT_EQ(a.foregroundColor, b.foregroundColor) << "round " << round << " at " << i;
            ASSERT_EQ(batchedRun, singleRun) << "round " << round << " at " << i << ": runs are joined alike";
        }
    }
}

namespace {

struct ColourRuns {
    std::vector<foundation::Range> ranges;
    std::vector<graphics::Color> colours;
};

// Coloured ranges in order inside `range`, some touching, some apart, some in the same colour side
// by side.
ColourRuns randomColourRuns(std::mt19937& random, foundation::Range range, const graphics::Color (&palette)[3])
{
    ColourRuns runs;
    for (int64_t at = range.location.value + static_cast<int64_t>(random() % 3);;) {
        const int64_t size = 1 + static_cast<int64_t>(random() % 12);
        if (at + size > range.end().value)
            break;
        runs.ranges.push_back(R(at, size));
        runs.colours.push_back(palette[random() % 3]);
        at += size + static_cast<int64_t>(random() % 2) * static_cast<int64_t>(random() % 9);
    }
    return runs;
}

// What a replacement must equal: the colour taken off the range, then each run added (added, not
// set: the colour joins whatever else each unit has).
void colourOneByOne(appkit::LayoutManager& layout, foundation::Range range, const std::vector<foundation::Range>& ranges,
                    const std::vector<graphics::Color>& colours)
{
    layout.removeTemporaryAttribute(TemporaryAttributeName::ForegroundColor, range);
    for (size_t i = 0; i < ranges.size(); ++i)
        layout.addTemporaryAttributes(foreground(colours[i]), ranges[i]);
}

void expectSameTemporaryAttributes(const appkit::LayoutManager& replaced, const appkit::LayoutManager& stepwise, int64_t length, const std::string& label)
{
    for (int64_t i = 0; i < length; ++i) {
        foundation::Range replacedRun, stepwiseRun;
        const TemporaryAttributes a = replaced.temporaryAttributesAtCharacterIndex(U(i), &replacedRun);
        const TemporaryAttributes b = stepwise.temporaryAttributesAtCharacterIndex(U(i), &stepwiseRun);
        ASSERT_EQ(a, b) << label << " at " << i;
        ASSERT_EQ(replacedRun, stepwiseRun) << label << " at " << i << ": runs are joined alike";
    }
}

} // namespace

// Replacing the foreground colours of a range in one step ends as taking the colour off the range
// and setting each coloured range one by one: over colours already there, across line ends, with
// the range's own ends anywhere, and the background colours and named marks untouched.
TEST(LayoutManagerTemporaryAttributes, ReplacingARangesColoursEndsAsRemovingThemAndColouringOneByOne)
{
    const std::u16string content = numberedLines(12);
    const int64_t length = static_cast<int64_t>(content.size());
    const graphics::Color palette[] = { graphics::Color::rgba(0, 0, 1), graphics::Color::rgba(0, 1, 0), graphics::Color::rgba(1, 0, 0) };
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        LaidOutText replaced(content), stepwise(content);
        for (int i = 0; i < 6; ++i) {
            TemporaryAttributes earlier = foreground(palette[random() % 3]);
            if (i % 3 == 1)
                earlier.backgroundColor = graphics::Color::rgba(1, 1, 0);
            if (i % 3 == 2)
                earlier.named["mark"] = "equal word";
            const foundation::Range where = R(static_cast<int64_t>(random() % length), static_cast<int64_t>(random() % 40));
            replaced.layout.setTemporaryAttributes(earlier, where);
            stepwise.layout.setTemporaryAttributes(earlier, where);
        }
        const int64_t from = static_cast<int64_t>(random() % length);
        const foundation::Range range = R(from, static_cast<int64_t>(random() % (length - from + 1)));
        // Coloured ranges in order inside the range, some touching, some across line ends, some in
        // the same colour side by side.
        auto [coloured, colours] = randomColourRuns(random, range, palette);
        replaced.layout.replaceTemporaryForegroundColors(range, coloured, colours);
        colourOneByOne(stepwise.layout, range, coloured, colours);
        ASSERT_NO_FATAL_FAILURE(expectSameTemporaryAttributes(replaced.layout, stepwise.layout, length, "round " + std::to_string(round)));
    }
}

// A recolouring after an edit hands over mostly the colours already there: only where they differ
// does anything change, and the result is still that of taking the colour off the range and
// colouring one by one. Differences at the range's ends, in one place, in several, none at all, in
// a long line and across lines, over background colours and marks that stay.
TEST(LayoutManagerTemporaryAttributes, ReplacingWithColoursMostlyAlreadyThereEndsAsRemovingThemAndColouringOneByOne)
{
    std::u16string longLine;
    while (longLine.size() < 3000)
        longLine += u"s = 'ab' + x ";
    const std::u16string contents[] = { numberedLines(12), u"a = 1\n" + longLine + u"\nb = 2\n" };
    const graphics::Color palette[] = { graphics::Color::rgba(0, 0, 1), graphics::Color::rgba(0, 1, 0), graphics::Color::rgba(1, 0, 0) };
    std::mt19937 random(23);
    for (const std::u16string& content : contents) {
        const int64_t length = static_cast<int64_t>(content.size());
        for (int round = 0; round < 40; ++round) {
            LaidOutText replaced(content), stepwise(content);
            for (int i = 0; i < 4; ++i) {
                TemporaryAttributes mark;
                if (i % 2)
                    mark.backgroundColor = graphics::Color::rgba(1, 1, 0);
                else
                    mark.named["mark"] = "equal word";
                const foundation::Range where = R(static_cast<int64_t>(random() % length), static_cast<int64_t>(random() % 40));
                replaced.layout.addTemporaryAttributes(mark, where);
                stepwise.layout.addTemporaryAttributes(mark, where);
            }
            const int64_t from = static_cast<int64_t>(random() % (length / 4));
            const foundation::Range range = R(from, length - from - static_cast<int64_t>(random() % (length / 4)));
            auto [coloured, colours] = randomColourRuns(random, range, palette);
            // The first colouring, then the same again with a few changes: none, the first or the
            // last run's colour, runs in between recoloured, dropped or cut short.
            replaced.layout.replaceTemporaryForegroundColors(range, coloured, colours);
            const int changes = round % 5;
            for (int i = 0; i < changes && !coloured.empty(); ++i) {
                const size_t which = i == 0 && round % 2 ? 0 : i == 1 ? coloured.size() - 1 : random() % coloured.size();
                switch (random() % 3) {
                case 0: colours[which] = palette[(std::find(std::begin(palette), std::end(palette), colours[which]) - palette + 1) % 3]; break;
                case 1: coloured.erase(coloured.begin() + std::ptrdiff_t(which)); colours.erase(colours.begin() + std::ptrdiff_t(which)); break;
                default: coloured[which].length = foundation::Utf16Offset(std::max<int64_t>(1, coloured[which].length.value / 2)); break;
                }
            }
            replaced.layout.replaceTemporaryForegroundColors(range, coloured, colours);
            colourOneByOne(stepwise.layout, range, coloured, colours);
            ASSERT_NO_FATAL_FAILURE(expectSameTemporaryAttributes(replaced.layout, stepwise.layout, length,
                                                                  "length " + std::to_string(length) + ", round " + std::to_string(round)));
        }
    }
}

TEST(LayoutManagerTemporaryAttributes, EditsMoveAndTrimRunsAndNothingReachesTheStorage)
{
    LaidOutText text(u"one two\nthree four\nfive");
    const graphics::Color red = graphics::Color::rgba(1, 0, 0), green = graphics::Color::rgba(0, 1, 0);
    int storageNotifications = 0;
    foundation::ScopedObserver observer(foundation::NotificationCenter::defaultCenter(),
                                        foundation::NotificationCenter::defaultCenter().addObserver(
                                            foundation::TextStorage::DidProcessEditingNotification, &text.storage,
                                            [&](const foundation::Notification&) { ++storageNotifications; }));
    text.layout.setTemporaryAttributes(foreground(red), R(4, 10));   // "two\nthree " across two lines
    text.layout.addTemporaryAttributes(foreground(green), R(19, 4)); // "five"
    EXPECT_EQ(storageNotifications, 0);
    EXPECT_FALSE(text.storage.attributesAt(U(5)).foregroundColor.has_value() && *text.storage.attributesAt(U(5)).foregroundColor == red);

    foundation::Range effective;
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(9), &effective).foregroundColor, red);
    EXPECT_EQ(effective, R(8, 6)) << "runs are kept per line";
    EXPECT_TRUE(text.layout.temporaryAttributesAtCharacterIndex(U(2), &effective).isEmpty());
    EXPECT_EQ(effective, R(0, 4));

    // Typing inside "three": the new character has no colour, the rest keeps it and moves.
    text.replace(10, 0, u"X");
    EXPECT_TRUE(text.layout.temporaryAttributesAtCharacterIndex(U(10)).isEmpty());
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(9)).foregroundColor, red);
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(11), &effective).foregroundColor, red);
    EXPECT_EQ(effective, R(11, 4));
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(21), &effective).foregroundColor, green);
    EXPECT_EQ(effective, R(20, 4)) << "a later line moves whole";

    // Deleting across the line break trims both sides; removing by name clears only that name.
    text.replace(5, 6, u""); // "one t|hree..." → "one tree four\nfive"
    EXPECT_EQ(text.storage.string(), u"one tree four\nfive");
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(4)).foregroundColor, red);
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(5), &effective).foregroundColor, red);
    EXPECT_EQ(effective, R(4, 5));
    text.layout.removeTemporaryAttribute(TemporaryAttributeName::ForegroundColor, R(0, 100));
    EXPECT_TRUE(text.layout.temporaryAttributesAtCharacterIndex(U(15)).isEmpty());
    EXPECT_EQ(storageNotifications, 2) << "only the two character edits were announced";
}

// Edits inside one long line, against a model holding each unit's attributes: the units before an
// edit keep theirs, those after it move with the text, new ones have none, and the runs stay
// joined (each run reaches as far as the attributes stay the same, within its line). Insertions,
// deletions and replacements inside runs, at their ends and over several, next to lines that
// keep their own runs.
TEST(LayoutManagerTemporaryAttributes, EditsInsideALongLineMoveItsRunsAsAModelOfEachUnitDoes)
{
    std::u16string line;
    while (line.size() < 600)
        line += u"s = 'ab' + x ";
    const std::u16string before = u"a = 1\n", after = u"\nb = 2\n";
    LaidOutText text(before + line + after);
    std::vector<TemporaryAttributes> model(before.size() + line.size() + after.size());
    const graphics::Color palette[] = { graphics::Color::rgba(0, 0, 1), graphics::Color::rgba(0, 1, 0), graphics::Color::rgba(1, 0, 0) };
    std::mt19937 random(29);
    for (int64_t at = 0; at < int64_t(model.size());) {
        const int64_t size = 1 + static_cast<int64_t>(random() % 6);
        TemporaryAttributes attributes = foreground(palette[random() % 3]);
        if (random() % 5 == 0)
            attributes.backgroundColor = graphics::Color::rgba(1, 1, 0);
        if (random() % 4 != 0) {
            const foundation::Range where = R(at, std::min<int64_t>(size, int64_t(model.size()) - at));
            text.layout.setTemporaryAttributes(attributes, where);
            std::fill_n(model.begin() + at, where.length.value, attributes);
        }
        at += size;
    }
    const int64_t lineStart = int64_t(before.size());
    for (int edit = 0; edit < 300; ++edit) {
        const int64_t lineLength = int64_t(text.storage.string().find(u'\n', size_t(lineStart))) - lineStart;
        const int64_t at = lineStart + static_cast<int64_t>(random() % size_t(lineLength + 1));
        const int64_t removed = std::min<int64_t>(lineStart + lineLength - at, edit % 3 == 0 ? 0 : static_cast<int64_t>(random() % 9));
        const std::u16string inserted(edit % 3 == 1 ? 0 : 1 + random() % 3, u'y');
        text.replace(at, removed, inserted);
        model.erase(model.begin() + at, model.begin() + at + removed);
        model.insert(model.begin() + at, inserted.size(), TemporaryAttributes {});
        const foundation::UStringView content = text.storage.string();
        for (int64_t i = 0; i < int64_t(model.size()); ++i) {
            foundation::Range run;
            ASSERT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(i), &run), model[size_t(i)]) << "edit " << edit << " at " << i;
            // The model's run around `i`, within its line (the line feed belongs to the line before).
            int64_t from = i, to = i + 1;
            while (from > 0 && model[size_t(from - 1)] == model[size_t(i)] && content[size_t(from - 1)] != u'\n')
                --from;
            while (to < int64_t(model.size()) && model[size_t(to)] == model[size_t(i)] && content[size_t(to - 1)] != u'\n')
                ++to;
            ASSERT_EQ(run, R(from, to - from)) << "edit " << edit << " at " << i;
        }
    }
}

namespace {

// Draws a whole laid-out text and counts the strongly red pixels.
int redPixelsDrawn(appkit::LayoutManager& layout)
{
    const int width = 200, height = 60;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                                                                               &cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    {
        graphics::Context context(cr, graphics::Context::Origin::TopLeft, height);
        graphics::Context::CurrentScope scope(context);
        layout.drawGlyphsForGlyphRange(layout.glyphRangeForBoundingRect(Rect(0, 0, width, height)), { 0, 0 });
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get()), count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = data + y * stride + x * 4; // B G R A
            if (pixel[3] > 200 && pixel[2] > 200 && pixel[1] < 60 && pixel[0] < 60)
                ++count;
        }
    return count;
}

struct PrintWithoutColours : appkit::LayoutManagerDelegate {
    int screenCalls = 0, printCalls = 0;
    TemporaryAttributes shouldUseTemporaryAttributes(appkit::LayoutManager&, const TemporaryAttributes& attributes, bool toScreen,
                                                     foundation::Utf16Offset) override
    {
        ++(toScreen ? screenCalls : printCalls);
        return toScreen ? attributes : TemporaryAttributes {};
    }
};

} // namespace

TEST(LayoutManagerTemporaryAttributes, TheDelegateDecidesWhatIsDrawnOnScreenAndOnPaper)
{
    LaidOutText text(u"MMMM MMMM");
    text.layout.setTemporaryAttributes(foreground(graphics::Color::rgba(1, 0, 0)), R(0, 4));
    EXPECT_GT(redPixelsDrawn(text.layout), 20) << "temporary colours are drawn on screen by default";

    auto delegate = std::make_shared<PrintWithoutColours>();
    text.layout.setDelegate(delegate);
    text.layout.setDrawingToScreen(false);
    EXPECT_EQ(redPixelsDrawn(text.layout), 0);
    EXPECT_GT(delegate->printCalls, 0);
    text.layout.setDrawingToScreen(true);
    EXPECT_GT(redPixelsDrawn(text.layout), 20);
    EXPECT_GT(delegate->screenCalls, 0);
}

// Colours, backgrounds and underlines reach a line's runs when it is drawn, and are kept until
// they change: each change shows at the next drawing, in a short paragraph and in a long one laid
// out in segments, also after an edit moved the runs.
TEST(LayoutManagerTemporaryAttributes, EveryChangeOfColoursShowsAtTheNextDrawing)
{
    std::u16string longParagraph;
    while (longParagraph.size() < 3 * size_t(appkit::LayoutManager::kSegmentLength))
        longParagraph += u"MMMM ";
    for (const std::u16string& content : { std::u16string(u"MMMM MMMM MMMM MMMM"), longParagraph }) {
        SCOPED_TRACE(content.size());
        LaidOutText text(content, 90);
        const graphics::Color red = graphics::Color::rgba(1, 0, 0);
        EXPECT_EQ(redPixelsDrawn(text.layout), 0);
        text.layout.setTemporaryAttributes(foreground(red), R(5, 4));
        const int redText = redPixelsDrawn(text.layout);
        EXPECT_GT(redText, 20);
        TemporaryAttributes background;
        background.backgroundColor = red;
        text.layout.setTemporaryAttributes(background, R(5, 4));
        EXPECT_GT(redPixelsDrawn(text.layout), 2 * redText) << "a red background fills more than red glyphs";
        text.layout.removeTemporaryAttribute(appkit::TemporaryAttributeName::BackgroundColor, R(0, 100));
        EXPECT_EQ(redPixelsDrawn(text.layout), 0);
        text.layout.setTemporaryAttributes(foreground(red), R(0, 4));
        EXPECT_GT(redPixelsDrawn(text.layout), 20);
        // An edit before the red word moves it on: still red, and what took its place is not.
        text.replace(0, 0, u"MMMM ");
        EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(5)).foregroundColor, red);
        EXPECT_FALSE(text.layout.temporaryAttributesAtCharacterIndex(U(0)).foregroundColor.has_value());
        EXPECT_GT(redPixelsDrawn(text.layout), 20);
        text.layout.removeTemporaryAttribute(appkit::TemporaryAttributeName::ForegroundColor, R(0, 100));
        EXPECT_EQ(redPixelsDrawn(text.layout), 0);
    }
}

namespace {

// Records what it is asked at drawing time and draws marked text in blue.
struct MarkReader : appkit::LayoutManagerDelegate {
    std::vector<std::pair<int64_t, graphics::Color>> seen;
    TemporaryAttributes shouldUseTemporaryAttributes(appkit::LayoutManager&, const TemporaryAttributes& attributes, bool toScreen,
                                                     foundation::Utf16Offset index) override
    {
        if (!attributes.named.count("mark"))
            return toScreen ? attributes : TemporaryAttributes {};
        seen.emplace_back(index.value, attributes.foregroundColor.value_or(graphics::Color::clear()));
        TemporaryAttributes drawn = attributes;
        drawn.foregroundColor = graphics::Color::rgba(0, 0, 1);
        return drawn;
    }
};

} // namespace

TEST(LayoutManagerTemporaryAttributes, NamedMarksDrawNothingThemselvesAndTheDelegateSeesTheColourInUse)
{
    LaidOutText text(u"MMMM MMMM\nMMMM");
    appkit::StorageAttributes red;
    red.foregroundColor = graphics::Color::rgba(1, 0, 0);
    text.storage.addAttributes(red, R(0, 4));
    TemporaryAttributes mark;
    mark.named["mark"] = "";
    text.layout.addTemporaryAttributes(mark, R(2, 10)); // "MM MMMM\nMM": across two lines
    text.layout.addTemporaryAttributes(foreground(graphics::Color::rgba(0, 1, 0)), R(7, 1));
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(7)).named, mark.named) << "a colour added keeps the mark";
    EXPECT_GT(redPixelsDrawn(text.layout), 20) << "without a delegate a mark changes nothing";

    auto reader = std::make_shared<MarkReader>();
    text.layout.setDelegate(reader);
    text.layout.invalidateDisplayForCharacterRange(R(0, 100));
    EXPECT_GT(redPixelsDrawn(text.layout), 5) << "the unmarked red \"MM\" stays red";
    // Each piece of a marked run is shown with the colour it is drawn in: the storage's red, its
    // black, the temporary green.
    auto colourAt = [&](int64_t index) {
        for (const auto& [start, colour] : reader->seen)
            if (start == index)
                return colour;
        return graphics::Color::clear();
    };
    EXPECT_EQ(colourAt(2), graphics::Color::rgba(1, 0, 0));
    EXPECT_EQ(colourAt(4), graphics::Color::black());
    EXPECT_EQ(colourAt(7), graphics::Color::rgba(0, 1, 0));

    // Removing the mark by name leaves the other attributes.
    reader->seen.clear();
    text.layout.removeTemporaryAttribute("mark", R(0, 100));
    EXPECT_EQ(text.layout.temporaryAttributesAtCharacterIndex(U(7)), foreground(graphics::Color::rgba(0, 1, 0)));
    EXPECT_TRUE(text.layout.temporaryAttributesAtCharacterIndex(U(2)).isEmpty());
    redPixelsDrawn(text.layout);
    EXPECT_TRUE(reader->seen.empty());
    // A range past the text's end is cut to it.
    text.layout.addTemporaryAttributes(mark, R(10, 1000));
    text.layout.invalidateDisplayForCharacterRange(R(10, 1000));
    EXPECT_FALSE(text.layout.temporaryAttributesAtCharacterIndex(U(13)).isEmpty());
    EXPECT_TRUE(text.layout.temporaryAttributesAtCharacterIndex(U(14)).isEmpty());
}

TEST(LayoutManagerHeights, LayoutIsCurrentInsideTheEditNotification)
{
    LaidOutText text(numberedLines(50));
    const int64_t end = text.storage.length().value;
    std::vector<double> seen;
    foundation::ScopedObserver observer(foundation::NotificationCenter::defaultCenter(),
                                        foundation::NotificationCenter::defaultCenter().addObserver(
                                            foundation::TextStorage::DidProcessEditingNotification, &text.storage,
                                            [&](const foundation::Notification&) { seen.push_back(text.lineTop(text.storage.length().value)); }));
    text.replace(0, 0, u"\n\n");
    text.replace(end + 2, 0, u"tail");
    EXPECT_EQ(seen, (std::vector<double> { 52 * kLineHeight, 52 * kLineHeight }));
}

// Random edits, batched and single, with every kind of line terminator and surrogate pairs: the
// layout kept up to date edit by edit answers what a layout made afresh from the final text does.
TEST(LayoutManagerHeights, IncrementalLayoutAgreesWithAFreshLayoutAfterRandomEdits)
{
    const std::u16string pieces[] = { u"a", u"bc ", u"\n", u"\r", u"\r\n", u"\u2028", u"\U0001F600", u"word word word word word " };
    std::mt19937 random(11);
    LaidOutText text(u"start\nof\r\nthe text\n", 160);
    for (int step = 0; step < 300; ++step) {
        const int64_t length = text.storage.length().value;
        const int64_t at = length ? int64_t(random() % uint64_t(length + 1)) : 0;
        const int64_t removed = std::min<int64_t>(length - at, int64_t(random() % 4));
        std::u16string inserted;
        for (int n = int(random() % 3); n > 0; --n)
            inserted += pieces[random() % std::size(pieces)];
        if (random() % 4 == 0) {
            // Two edits announced together.
            text.storage.beginEditing();
            text.replace(at, removed, inserted);
            text.replace(0, 0, pieces[random() % std::size(pieces)]);
            text.storage.endEditing();
        } else {
            text.replace(at, removed, inserted);
        }
        if (step % 25 != 0)
            continue;
        LaidOutText fresh(text.storage.string(), 160);
        ASSERT_EQ(text.layout.paragraphCount(), fresh.layout.paragraphCount()) << "step " << step;
        const int64_t end = text.storage.length().value;
        for (int64_t i = 0; i <= end; i += 1 + int64_t(random() % 5)) {
            foundation::Range kept, made;
            Rect a = text.layout.lineFragmentRectForGlyphAtIndex(U(i), &kept);
            Rect b = fresh.layout.lineFragmentRectForGlyphAtIndex(U(i), &made);
            ASSERT_EQ(a, b) << "step " << step << " index " << i;
            ASSERT_EQ(kept, made) << "step " << step << " index " << i;
        }
        ASSERT_DOUBLE_EQ(text.layout.usedRectForTextContainer().height(), fresh.layout.usedRectForTextContainer().height());
    }
}
