#include "engine/CodeLines.h"

#include <gtest/gtest.h>

#include <random>

using engine::CodeLines;
using engine::Location;
using foundation::LineIndex;
using foundation::Range;
using foundation::TextStorage;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

std::vector<int64_t> lineStarts(const CodeLines& model)
{
    std::vector<int64_t> starts;
    for (size_t i = 0; i < model.lines().size(); ++i)
        starts.push_back(model.locationForLine(LineIndex(static_cast<int64_t>(i))).value);
    return starts;
}

std::vector<UString> u(std::initializer_list<const char16_t*> texts)
{
    return std::vector<UString>(texts.begin(), texts.end());
}

// The model's lines as a vector, to compare with a table's.
std::vector<UString> linesOf(const CodeLines& model)
{
    return std::vector<UString>(model.lines().begin(), model.lines().end());
}

// The whole observable state of a model, for comparing an updated model with a rebuilt one.
void expectSameModel(const CodeLines& updated, const CodeLines& rebuilt, const std::string& context)
{
    ASSERT_EQ(updated.code(), rebuilt.code()) << context;
    ASSERT_EQ(updated.codeLength(), foundation::length(rebuilt.code())) << context;
    ASSERT_EQ(linesOf(updated), linesOf(rebuilt)) << context;
    ASSERT_EQ(lineStarts(updated), lineStarts(rebuilt)) << context;
    ASSERT_EQ(updated.lineIndicesMemorySize(), rebuilt.lineIndicesMemorySize()) << context;
    ASSERT_EQ(updated.words(), rebuilt.words()) << context;
}

std::string printable(const UString& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else
            out += "<" + std::to_string(static_cast<int>(c)) + ">";
    }
    return out;
}

} // namespace

TEST(CodeLines, RebuildSplitsLinesAtEveryTerminator)
{
    struct Case {
        const char16_t* text;
        std::vector<UString> lines;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        { u"", u({ u"" }), { 0 } },
        { u"ab", u({ u"ab" }), { 0 } },
        { u"ab\n", u({ u"ab", u"" }), { 0, 3 } },
        { u"abc\ndef", u({ u"abc", u"def" }), { 0, 4 } },
        { u"a\r\nb", u({ u"a", u"b" }), { 0, 3 } },
        { u"a\r\n", u({ u"a", u"" }), { 0, 3 } },
        { u"a\rx\nb", u({ u"a", u"x", u"b" }), { 0, 2, 4 } },
        { u"a\n\r\nb", u({ u"a", u"", u"b" }), { 0, 2, 4 } },
        { u"a\u2028b\u0085c\u2029", u({ u"a", u"b", u"c", u"" }), { 0, 2, 4, 6 } },
        // A vertical tab ends no line but is in the newline set: the text gets an empty last line.
        { u"a\v", u({ u"a\v", u"" }), { 0, 2 } },
    };
    for (const Case& c : cases) {
        CodeLines model(UString(c.text));
        EXPECT_TRUE(model.isBuilt());
        EXPECT_EQ(linesOf(model), c.lines) << printable(c.text);
        EXPECT_EQ(lineStarts(model), c.starts) << printable(c.text);
    }
}

TEST(CodeLines, LineLookupAnswersTheLineWhoseStartIsTheGreatestNotAfterTheOffset)
{
    CodeLines model(UString(u"abc\ndef"));
    const std::pair<int64_t, CodeLines::LinePosition> cases[] = {
        { 0, { LineIndex(0), Utf16Offset(0) } },
        { 3, { LineIndex(0), Utf16Offset(0) } }, // the terminator belongs to its line
        { 4, { LineIndex(1), Utf16Offset(4) } },
        { 7, { LineIndex(1), Utf16Offset(4) } },
        { 100, { LineIndex(1), Utf16Offset(4) } },
        { -5, { LineIndex(0), Utf16Offset(0) } },
    };
    for (auto [offset, expected] : cases)
        EXPECT_EQ(model.lineIndex(Utf16Offset(offset)), expected) << offset;

    CodeLines empty(UString(u""));
    EXPECT_EQ(empty.lineIndex(Utf16Offset(9)), (CodeLines::LinePosition { LineIndex(0), Utf16Offset(0) }));
}

TEST(CodeLines, ConversionsBetweenOffsetsAndLocations)
{
    CodeLines model(UString(u"abc\ndef"));
    EXPECT_EQ(model.locationForCharacterLocation(Utf16Offset(-1))->toString(), "[0:0-0:0]");
    EXPECT_EQ(model.locationForCharacterLocation(Utf16Offset(6))->toString(), "[1:2-1:2]");

    Location span(std::string_view("0:1-1:2"));
    EXPECT_EQ(model.locationToRange(span), (Range { Utf16Offset(1), Utf16Offset(5) }));
    EXPECT_EQ(model.locationToFullLinesRange(span), (Range { Utf16Offset(0), Utf16Offset(7) }));

    // Lines outside the table and the missing position never read outside it.
    EXPECT_EQ(model.locationForLine(LineIndex(2)), Utf16Offset(7));
    EXPECT_EQ(model.locationForLine(LineIndex(-3)), Utf16Offset(0));
    EXPECT_TRUE(model.locationToRange(*Location::makeMissing()).isNotFound());
    EXPECT_TRUE(model.locationToFullLinesRange(*Location::makeMissing()).isNotFound());
    EXPECT_EQ(model.locationToFullLinesRange(Location(std::string_view("0:0-9:0"))), (Range { Utf16Offset(0), Utf16Offset(7) }));
}

TEST(CodeLines, LazyAndEmptyModelsBuildOnFirstLookup)
{
    CodeLines lazy(UString(u"a\nb"), true);
    EXPECT_FALSE(lazy.isBuilt());
    EXPECT_EQ(lazy.code(), u"a\nb");
    EXPECT_TRUE(lazy.lines().empty());
    EXPECT_EQ(lazy.lineIndexOnlyLine(Utf16Offset(2)), LineIndex(1));
    EXPECT_EQ(linesOf(lazy), u({ u"a", u"b" }));

    CodeLines none(std::nullopt);
    EXPECT_FALSE(none.isBuilt());
    EXPECT_EQ(none.lineIndexOnlyCharacter(Utf16Offset(0)), Utf16Offset(0));
    EXPECT_EQ(linesOf(none), u({ u"" }));
}

TEST(CodeLines, EditsUpdateOnlyTheAffectedLines)
{
    struct Case {
        const char* name;
        const char16_t* before;
        Range replaced; // in the text before the edit
        const char16_t* replacement;
        std::vector<UString> lines;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        { "type at end", u"abc", { Utf16Offset(3), Utf16Offset(0) }, u"d", u({ u"abcd" }), { 0 } },
        { "split first line", u"abc\ndef\nghi", { Utf16Offset(1), Utf16Offset(0) }, u"\n",
          u({ u"a", u"bc", u"def", u"ghi" }), { 0, 2, 5, 9 } },
        { "join two lines", u"abc\ndef\nghi", { Utf16Offset(3), Utf16Offset(1) }, u"",
          u({ u"abcdef", u"ghi" }), { 0, 7 } },
        { "delete trailing LF", u"ab\n", { Utf16Offset(2), Utf16Offset(1) }, u"", u({ u"ab" }), { 0 } },
        { "fill empty last line", u"ab\n", { Utf16Offset(3), Utf16Offset(0) }, u"c", u({ u"ab", u"c" }), { 0, 3 } },
        { "CR and LF become a pair", u"a\rx\nb", { Utf16Offset(2), Utf16Offset(1) }, u"", u({ u"a", u"b" }), { 0, 3 } },
        { "LF typed right after CR", u"a\rb", { Utf16Offset(2), Utf16Offset(0) }, u"\n", u({ u"a", u"b" }), { 0, 3 } },
        { "LF typed after final CR", u"a\r", { Utf16Offset(2), Utf16Offset(0) }, u"\n", u({ u"a", u"" }), { 0, 3 } },
        { "pair split by a character", u"a\r\nb", { Utf16Offset(2), Utf16Offset(0) }, u"x",
          u({ u"a", u"x", u"b" }), { 0, 2, 4 } },
        { "CR typed before LF", u"a\nb", { Utf16Offset(1), Utf16Offset(0) }, u"\r", u({ u"a", u"b" }), { 0, 3 } },
        { "delete everything", u"a\nb", { Utf16Offset(0), Utf16Offset(3) }, u"", u({ u"" }), { 0 } },
    };
    for (const Case& c : cases) {
        TextStorage storage;
        CodeLines model(storage);
        storage.setString(c.before);
        storage.replaceCharacters(c.replaced, c.replacement);
        EXPECT_EQ(linesOf(model), c.lines) << c.name;
        EXPECT_EQ(lineStarts(model), c.starts) << c.name;
        expectSameModel(model, CodeLines(storage.string()), c.name);
    }
}

TEST(CodeLines, TableGrowsByWholeBlocksAndNeverShrinks)
{
    TextStorage storage;
    CodeLines model(storage);
    UString tenLines;
    for (int i = 0; i < 9; ++i)
        tenLines += u"line\n";
    tenLines += u"last";
    storage.setString(tenLines);
    const int64_t allocated = model.lineIndicesAllocatedSize();
    EXPECT_EQ(allocated, 10 * CodeLines::INT_SIZE + CodeLines::BUFFER_BLOCK_SIZE);

    storage.replaceCharacters(Range { Utf16Offset(4), Utf16Offset(0) }, u"x");
    EXPECT_EQ(model.lineIndicesAllocatedSize(), allocated);

    UString paste;
    for (int i = 0; i < 2000; ++i)
        paste += u"p\n";
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(0) }, paste);
    EXPECT_EQ(model.lineIndicesMemorySize(), 2010 * CodeLines::INT_SIZE);
    EXPECT_EQ(model.lineIndicesAllocatedSize(), 2010 * CodeLines::INT_SIZE + CodeLines::BUFFER_BLOCK_SIZE);

    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(4000) }, u"");
    EXPECT_EQ(model.lineIndicesMemorySize(), 10 * CodeLines::INT_SIZE);
    EXPECT_EQ(model.lineIndicesAllocatedSize(), 2010 * CodeLines::INT_SIZE + CodeLines::BUFFER_BLOCK_SIZE);
}

TEST(CodeLines, WordsSkipCommentLinesAndNumbers)
{
    struct Case {
        const char16_t* text;
        CodeLines::WordCounts words;
    };
    const Case cases[] = {
        { u"# foo bar", {} },
        { u"  # foo bar", { { u"foo", 1 }, { u"bar", 1 } } },
        { u"x = 42", { { u"x", 1 } } },
        { u"a = 007 + 1_000 + x2 + 1e5", { { u"a", 1 }, { u"1_000", 1 }, { u"x2", 1 }, { u"1e5", 1 } } },
        { u"\u0664\u0662 caf\u00e9 \U0001D400b", { { u"caf\u00e9", 1 }, { u"\U0001D400b", 1 } } },
        { u"dup dup\n#dup\ndup", { { u"dup", 3 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeLines(UString(c.text)).words(), c.words) << printable(c.text);
}

TEST(CodeLines, WordCountsFollowEdits)
{
    TextStorage storage;
    CodeLines model(storage);
    storage.setString(u"foo\nfoo");
    EXPECT_EQ(model.words().at(u"foo"), 2);
    storage.replaceCharacters(Range { Utf16Offset(4), Utf16Offset(3) }, u"");
    EXPECT_EQ(model.words().at(u"foo"), 1);
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(3) }, u"");
    EXPECT_FALSE(model.words().contains(u"foo"));
    // Turning a line into a comment takes its words out; turning it back counts them again.
    storage.setString(u"bar baz");
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(0) }, u"#");
    EXPECT_TRUE(model.words().empty());
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(1) }, u"");
    EXPECT_EQ(model.words().size(), 2u);
}

TEST(CodeLines, LiveModelFollowsOnlyCharacterEditsOfItsOwnStorage)
{
    TextStorage storage;
    TextStorage other;
    CodeLines model(storage);
    EXPECT_EQ(model.lineIndex(Utf16Offset(5)), (CodeLines::LinePosition { LineIndex(0), Utf16Offset(0) }));

    other.setString(u"x\ny");
    EXPECT_TRUE(model.code().empty());

    storage.setString(u"a\nb");
    storage.edited(TextStorage::EditedAttributes, Range { Utf16Offset(0), Utf16Offset(1) }, Utf16Offset(0));
    EXPECT_EQ(linesOf(model), u({ u"a", u"b" }));

    // Edits batched into one notification arrive as their union.
    storage.beginEditing();
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(0) }, u"\r");
    storage.replaceCharacters(Range { Utf16Offset(4), Utf16Offset(0) }, u"\nc");
    storage.endEditing();
    expectSameModel(model, CodeLines(storage.string()), "batched");
}

TEST(CodeLines, UpdateThatCannotDescribeAnEditRebuilds)
{
    CodeLines model(UString(u"abc\ndef"));
    // The range claims a change in length that does not match the model's present text.
    model.updateFrom(u"x\ny\nz", Range { Utf16Offset(0), Utf16Offset(1) }, Utf16Offset(40));
    expectSameModel(model, CodeLines(UString(u"x\ny\nz")), "mismatch");
    model.updateFrom(u"q", Range { Utf16Offset(5), Utf16Offset(9) }, Utf16Offset(-4));
    expectSameModel(model, CodeLines(UString(u"q")), "range outside text");
}

TEST(CodeLines, SnapshotSharesNothingWithItsSource)
{
    TextStorage storage;
    CodeLines live(storage);
    storage.setString(u"one two\nthree");
    CodeLines snapshot(live);
    EXPECT_NE(snapshot.instanceNr(), live.instanceNr());
    EXPECT_EQ(snapshot.lineIndicesAllocatedSize(), snapshot.lineIndicesMemorySize());

    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(0) }, u"zero\n");
    EXPECT_EQ(snapshot.code(), u"one two\nthree");
    EXPECT_EQ(linesOf(snapshot), u({ u"one two", u"three" }));
    EXPECT_FALSE(snapshot.words().contains(u"zero"));
    EXPECT_EQ(lineStarts(snapshot), (std::vector<int64_t> { 0, 8 }));

    // Growing the snapshot's own table (it has no spare room) leaves the source untouched.
    snapshot.updateFrom(u"one two\nthree\n\n\n", Range { Utf16Offset(13), Utf16Offset(3) }, Utf16Offset(3));
    EXPECT_EQ(snapshot.lineIndicesAllocatedSize(), 5 * CodeLines::INT_SIZE + CodeLines::BUFFER_BLOCK_SIZE);
    EXPECT_EQ(live.lines().size(), 3u);
    expectSameModel(live, CodeLines(storage.string()), "source");
}

namespace {

// A program of `lines` lines of varied lengths and terminators (LF, CR LF, U+2028), some of them
// comments, enough to fill several chunks of the line list.
UString longProgram(int lines)
{
    const char16_t* bodies[] = { u"x = 1", u"# note", u"foo bar", u"", u"  y = foo(x)", u"\U0001F600 z" };
    const char16_t* ends[] = { u"\n", u"\n", u"\r\n", u"\n", u"\u2028" };
    UString text;
    for (int i = 0; i < lines; ++i) {
        text += bodies[i % std::size(bodies)];
        text += ends[i % std::size(ends)];
    }
    return text;
}

} // namespace

// Many random edits through a text storage, with the pieces whose neighbourhood changes how line
// terminators pair; after each, the updated model must equal a fresh rebuild of the same text,
// and so must a snapshot of it. A text grown past its limit starts again from the setup's text.
// Long programs add edits at chunk boundaries and far apart, which move the gap in the stored
// text and the pending line-start shift across many lines in both directions.
TEST(CodeLines, RandomEditsLeaveTheSameModelAsARebuild)
{
    std::vector<const char16_t*> shortPieces = { u"\r", u"\n", u"\r\n", u"\u2028", u"\u0085", u"\v", u"\U0001F600", u"foo", u"bar ",
                                                 u"42", u"#", u" ", u"x1", u"", u"\n#c d\r" };
    const UString paste = longProgram(300);
    std::vector<const char16_t*> longPieces = shortPieces;
    longPieces.push_back(paste.c_str());
    struct Setup {
        const char* name;
        UString start;
        int64_t limit;
        int64_t maxRemoved;
        const std::vector<const char16_t*>& pieces;
        unsigned seeds;
        int steps;
        bool snapshots;
    };
    // Edits inside one long line, where only the words around the edit are counted again: words
    // joined and split, a "#" typed at the line's start and taken away, digits that turn a word
    // into a number, a code point outside the BMP split in two.
    std::vector<const char16_t*> linePieces = { u"foo", u"bar ", u"42", u"#", u" ", u"x1", u"\U0001F600", u"\xD83D", u"\xDE00",
                                                u"_", u"\u0663", u"\u00e9", u"", u"(", u"\n" };
    UString longLine;
    for (int i = 0; longLine.size() < 3000; ++i)
        longLine += linePieces[static_cast<size_t>(i * 7 % 13)];
    const Setup setups[] = {
        { "short", UString(), 300, 3, shortPieces, 12, 400, false },
        { "one long line", longLine, 6000, 6, linePieces, 6, 400, false },
        { "long", longProgram(700), 40000, 4000, longPieces, 3, 150, true },
    };
    for (const Setup& setup : setups) {
        for (unsigned seed = 1; seed <= setup.seeds; ++seed) {
            std::mt19937 random(seed);
            TextStorage storage;
            CodeLines model(storage);
            const auto& pieces = setup.pieces;
            for (int step = 0; step < setup.steps; ++step) {
                const int64_t size = storage.length().value;
                if (size > setup.limit || (step == 0 && !setup.start.empty())) {
                    storage.setString(setup.start);
                    continue;
                }
                const int64_t at = std::uniform_int_distribution<int64_t>(0, size)(random);
                int64_t removed = std::uniform_int_distribution<int64_t>(0, 3)(random);
                if (setup.maxRemoved > 3 && random() % 8 == 0)
                    removed *= setup.maxRemoved / 3;
                removed = std::min(size - at, removed);
                UString inserted;
                const int pieceCount = std::uniform_int_distribution<int>(0, 2)(random);
                for (int i = 0; i < pieceCount; ++i)
                    inserted += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
                const UString before = setup.snapshots ? UString() : storage.string();
                // Every fifth step two edits reach the model as one batched notification.
                const bool batched = step % 5 == 0;
                if (batched) {
                    storage.beginEditing();
                    const int64_t other = std::uniform_int_distribution<int64_t>(0, size)(random);
                    storage.replaceCharacters(Range { Utf16Offset(other), Utf16Offset(0) }, pieces[step % pieces.size()]);
                }
                storage.replaceCharacters(Range { Utf16Offset(at), Utf16Offset(removed) }, inserted);
                if (batched)
                    storage.endEditing();
                const std::string context = std::string(setup.name) + " seed " + std::to_string(seed) + " step " + std::to_string(step)
                    + ": " + printable(before) + (batched ? " batched" : "") + " [" + std::to_string(at) + "+" + std::to_string(removed)
                    + "] <- " + (inserted.size() > 40 ? std::to_string(inserted.size()) + " units" : printable(inserted));
                const CodeLines rebuilt(storage.string());
                if (setup.snapshots)
                    expectSameModel(CodeLines(model), rebuilt, context + " (snapshot)");
                expectSameModel(model, rebuilt, context);
                if (HasFatalFailure())
                    return; // later steps would only repeat the first divergence
            }
        }
    }
}

// Edits at the places where the long-program structures have their edges, one after the other on
// the same model: the first and last lines, chunk boundaries, a CR LF pair split and joined, a
// U+2028, a paste that splits a chunk and a removal across several.
TEST(CodeLines, EditsAtTheEdgesOfALongProgramLeaveTheSameModelAsARebuild)
{
    struct Edit {
        const char* name;
        int64_t line; // negative: counted from the end (-1 is the last line)
        int64_t column; // negative: the end of the line's text
        int64_t removed;
        UString inserted;
    };
    const int64_t chunk = static_cast<int64_t>(engine::LineList::CHUNK_LINES);
    const Edit edits[] = {
        { "Return near the top", 2, -1, 0, u"\n" },
        { "take it back", 3, 0, 1, u"" },
        { "type on the first line", 0, 0, 0, u"a" },
        { "Return on the last line", -1, -1, 0, u"\n" },
        { "type on the first line again", 0, 1, 0, u"b" },
        { "CR LF at a chunk's end", chunk - 1, -1, 0, u"\r\n" },
        { "split the pair", chunk, 0, 0, u"x" },
        { "join it again", chunk - 1, -1, 2, u"\n" },
        { "line separator at the next chunk's start", chunk + 1, 0, 0, u"\u2028" },
        { "paste that splits a chunk", chunk + 5, 0, 0, longProgram(3 * static_cast<int>(chunk)) },
        { "remove across chunks", 10, 2, 20000, u"" },
        { "remove the first line", 0, 0, 7, u"" },
        { "replace near the end", -3, 1, 5, u"q\r\nr" },
    };
    TextStorage storage;
    CodeLines model(storage);
    storage.setString(longProgram(3 * static_cast<int>(chunk) + 10));
    for (const Edit& edit : edits) {
        const CodeLines before(storage.string());
        const int64_t count = static_cast<int64_t>(before.lines().size());
        const int64_t line = edit.line < 0 ? count + edit.line : edit.line;
        const int64_t lineLength = static_cast<int64_t>(before.lines()[static_cast<size_t>(line)].size());
        const int64_t at = before.locationForLine(LineIndex(line)).value + (edit.column < 0 ? lineLength : edit.column);
        const int64_t removed = std::min(edit.removed, storage.length().value - at);
        storage.replaceCharacters(Range { Utf16Offset(at), Utf16Offset(removed) }, edit.inserted);
        expectSameModel(model, CodeLines(storage.string()), edit.name);
        expectSameModel(CodeLines(model), CodeLines(storage.string()), std::string(edit.name) + " (snapshot)");
        if (HasFatalFailure())
            return;
    }

    // A snapshot has no spare room in its table: new lines in its middle grow it there.
    CodeLines snapshot(model);
    UString text = storage.string();
    const int64_t at = snapshot.locationForLine(LineIndex(5)).value;
    text.insert(static_cast<size_t>(at), u"\n\n");
    snapshot.updateFrom(text, Range { Utf16Offset(at), Utf16Offset(2) }, Utf16Offset(2));
    expectSameModel(snapshot, CodeLines(text), "snapshot grown in the middle");
}
