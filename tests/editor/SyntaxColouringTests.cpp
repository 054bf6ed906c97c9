// Colouring of CoffeeScript: which runs of a text end up in which colour after a recolour.

#include "RecordingColouringTarget.h"
#include "editor/CharactersPresent.h"
#include "editor/CompiledPatternCache.h"
#include "editor/QKSyntaxColoringDelegate.h"
#include "editor/SyntaxColouringRules.h"
#include "platform/foundation/StringExtras.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>

namespace editor {
namespace {

using foundation::Range;
using foundation::Utf16Offset;
using foundation::operator""_u16;
using testing::ColouredSpan;
using testing::RecordingColouringTarget;

ColouredSpan span(std::string text, const char* key)
{
    return { std::move(text), QKSyntaxColoringDelegate::syntaxColors().at(key).foregroundColor.hexString() };
}

std::vector<ColouredSpan> colourAll(const std::string& text)
{
    RecordingColouringTarget target(foundation::fromUtf8(text));
    QKSyntaxColoringDelegate().textView(target, foundation::range(target.syntaxColouringText()));
    return target.spans();
}

struct ColouringCase {
    const char* name;
    std::string text;
    std::vector<ColouredSpan> expected;
};

class WholeTextColouring : public ::testing::TestWithParam<ColouringCase> {};

TEST_P(WholeTextColouring, ColoursExactlyTheExpectedRuns)
{
    EXPECT_EQ(colourAll(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Rules, WholeTextColouring, ::testing::Values(
    // A "#" inside a quoted text is not a comment; the trailing comment is.
    ColouringCase { "hash_in_single_quotes_then_comment", "x = 'a#b' # c", { span("'a#b'", "string"), span("# c", "comment") } },
    ColouringCase { "hash_in_double_quotes_then_comment", "x = \"a#b\" # c", { span("\"a#b\"", "string"), span("# c", "comment") } },
    ColouringCase { "comment_covers_keywords_and_numbers", "# if x then 1", { span("# if x then 1", "comment") } },
    ColouringCase { "apostrophe_inside_comment", "y = 1 # it's", { span("1", "number"), span("# it's", "comment") } },
    // Strings come after keywords, so a keyword inside a quoted text is green.
    ColouringCase { "keyword_inside_string", "s = \"if then\"", { span("\"if then\"", "string") } },
    ColouringCase { "keyword_inside_single_quotes", "s = 'return'", { span("'return'", "string") } },
    ColouringCase { "strings_are_shortest_runs", "a 'b' + 'c'", { span("'b'", "string"), span("+", "operator"), span("'c'", "string") } },
    ColouringCase { "interpolation_inside_string", "\"a #{b} c\"", { span("\"a ", "string"), span("#{b}", "format"), span(" c\"", "string") } },
    // The at sign is a keyword; the name after it keeps the text colour.
    ColouringCase { "at_name", "@name = 1", { span("@", "keyword"), span("1", "number") } },
    ColouringCase { "keywords_whole_words_only", "if island then input", { span("if", "keyword"), span("then", "keyword") } },
    ColouringCase { "comparator_words", "a isnt b and not c", { span("isnt", "comparator"), span("and", "comparator"), span("not", "comparator") } },
    ColouringCase { "comparator_symbols", "a == b or c <= d", { span("==", "comparator"), span("or", "comparator"), span("<=", "comparator") } },
    ColouringCase { "booleans", "t = true or false", { span("true", "boolean"), span("or", "comparator"), span("false", "boolean") } },
    // Hexadecimal digits are lower case only.
    ColouringCase { "upper_case_hex_not_coloured", "a = 0xFF", {} },
    ColouringCase { "lower_case_hex_coloured", "a = 0xff", { span("0xff", "number") } },
    ColouringCase { "numbers", "n = 3.14 + 1e+10 - x2", { span("3.14", "number"), span("+", "operator"), span("1e+10", "number"), span("-", "operator") } },
    ColouringCase { "object_key_with_colon", "a: 1", { span("a:", "key"), span("1", "number") } },
    ColouringCase { "property_chain", "obj.prop.x", { span(".prop.x", "property") } },
    ColouringCase { "range_operators", "[1..10]", { span("1", "number"), span("..", "comprehension"), span("10", "number") } },
    ColouringCase { "thin_arrow_over_operator_and_comparator", "f = (a) -> a * 2",
                    { span("->", "function"), span("*", "operator"), span("2", "number") } },
    ColouringCase { "fat_arrow", "g = => 1", { span("=>", "function"), span("1", "number") } },
    ColouringCase { "constructor_with_name", "l = new Layer", { span("new Layer", "constructor") } },
    // The blank after "new" may be the line feed; the next line's first name is not taken along.
    ColouringCase { "constructor_at_a_line_end", "l = new\nLayer", { span("new\n", "constructor") } },
    // Only regular expressions starting with a caret are coloured; other slashes are operators.
    ColouringCase { "regex_with_caret", "r = /^ab/", { span("/^ab/", "regex") } },
    ColouringCase { "regex_without_caret", "r = /ab/", { span("/", "operator"), span("/", "operator") } },
    // Block strings: from three quotes to the next three quotes (or the end), across lines, with
    // interpolations shown as such.
    ColouringCase { "block_string_with_interpolation", "s = \"\"\"\nhi #{name}\n\"\"\"\nt = 1",
                    { span("\"\"\"\nhi ", "string"), span("#{name}", "format"), span("\n\"\"\"", "string"), span("1", "number") } },
    ColouringCase { "block_string_hash_is_not_comment", "s = '''\na # b\n'''", { span("'''\na # b\n'''", "string") } },
    ColouringCase { "unclosed_block_string_runs_to_end", "s = '''\nif x\ny = 2", { span("'''\nif x\ny = 2", "string") } },
    // Block comments: from a line starting with "###" to the next "###" and the rest of its line.
    ColouringCase { "block_comment", "a = 1\n###\nif x then 2\n### end\nb = 3",
                    { span("1", "number"), span("###\nif x then 2\n### end", "comment"), span("3", "number") } },
    ColouringCase { "block_comment_crlf", "###\r\nif x\r\n###\r\nb = 3", { span("###\r\nif x\r\n###", "comment"), span("3", "number") } },
    ColouringCase { "block_comment_must_start_a_line", "a ### b ###\nc = 4", { span("### b ###", "comment"), span("4", "number") } }
), [](const ::testing::TestParamInfo<ColouringCase>& instance) { return std::string(instance.param.name); });

TEST(SyntaxColours, HasTheFourteenKeysWithTheirColours)
{
    const std::map<std::string, std::string> expected {
        { "comment", "626262" }, { "string", "9EE556" }, { "regex", "9EE556" }, { "format", "C1F888" },
        { "number", "AF8EFF" }, { "keyword", "FFC22C" }, { "boolean", "FFC22C" }, { "constructor", "FFC22C" },
        { "key", "FFFFFF" }, { "property", "6CC4EE" }, { "comprehension", "F95FAA" }, { "function", "F95FAA" },
        { "comparator", "F95FAA" }, { "operator", "F95FAA" },
    };
    std::map<std::string, std::string> actual;
    for (const auto& [key, attributes] : QKSyntaxColoringDelegate::syntaxColors()) {
        EXPECT_EQ(attributes.foregroundColor.alpha, 1.0) << key;
        actual[key] = attributes.foregroundColor.hexString();
    }
    EXPECT_EQ(actual, expected);
}

// Recolouring part of the text: the range loses its old colours, the rest keeps them.
struct PartialCase {
    const char* name;
    std::string text;
    Range recoloured;
    std::vector<ColouredSpan> expected;
};

class PartialRecolouring : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialRecolouring, TouchesOnlyTheRangeExceptForBlocks)
{
    const PartialCase& c = GetParam();
    RecordingColouringTarget target(foundation::fromUtf8(c.text));
    // Stale colours everywhere: whatever the recolour does not reach must keep them.
    target.setTemporaryForegroundColor(graphics::Color::fromBytes(0x12, 0x34, 0x56), foundation::range(target.syntaxColouringText()));
    QKSyntaxColoringDelegate().textView(target, c.recoloured);
    EXPECT_EQ(target.spans(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PartialRecolouring, ::testing::Values(
    PartialCase { "second_line_only", "a = 1\nb = 2", Range { 6_u16, 5_u16 },
                  { { "a = 1\n", "123456" }, span("2", "number") } },
    // A block comment is found in the whole text once the range shows a "###".
    PartialCase { "block_comment_from_its_closing_line", "###\nif x\n###\ny = 1", Range { 9_u16, 4_u16 },
                  { span("###\nif x\n###", "comment"), { "y = 1", "123456" } } },
    // Without a delimiter in the range nothing outside it changes.
    PartialCase { "no_delimiter_no_block_search", "###\nif x\n###\ny = 1", Range { 13_u16, 5_u16 },
                  { { "###\nif x\n###\n", "123456" }, span("1", "number") } },
    PartialCase { "block_string_from_its_opening_line", "s = '''\nif x\n'''", Range { 0_u16, 8_u16 },
                  { span("'''\nif x\n'''", "string") } },
    // A range past the end is clipped to the text.
    PartialCase { "range_past_the_end", "x = 1", Range { 4_u16, 100_u16 }, { { "x = ", "123456" }, span("1", "number") } }
), [](const ::testing::TestParamInfo<PartialCase>& instance) { return std::string(instance.param.name); });

TEST(SetTextAttributes, ColoursOnlyTheGroupAndSkipsMatchesWhereItTookNoPart)
{
    RecordingColouringTarget target(u"a=1 b 'c=2'");
    const SyntaxTextAttributes red { graphics::Color::fromBytes(0xFF, 0, 0) };
    QKSyntaxColoringDelegate::setTextAttributes(red, uR"re((['].*?['])|(\w)=(\d))re", 3, foundation::RegularExpression::None,
                                                foundation::range(target.syntaxColouringText()), target);
    EXPECT_EQ(target.spans(), (std::vector<ColouredSpan> { { "1", "FF0000" } }));
}

TEST(SetTextAttributes, APatternThatDoesNotCompileColoursNothing)
{
    RecordingColouringTarget target(u"abc");
    QKSyntaxColoringDelegate::setTextAttributes({ graphics::Color::white() }, u"(unclosed", 0, foundation::RegularExpression::None,
                                                foundation::range(target.syntaxColouringText()), target);
    EXPECT_TRUE(target.spans().empty());
}

// Colouring as plain rule-by-rule searches, each over the whole range with no time limit and no
// skipping: what the delegate must still produce for every line that is not hostile.
std::vector<ColouredSpan> colourWithoutBounds(const foundation::UString& text, Range range)
{
    using foundation::RegularExpression;
    RecordingColouringTarget target(text);
    const auto& colors = QKSyntaxColoringDelegate::syntaxColors();
    auto apply = [&](const char* key, const char16_t* pattern, int group, uint32_t options, Range within) {
        for (const foundation::RegexMatch& match : RegularExpression::make(pattern, options)->matches(text, within)) {
            const Range coloured = match.ranges[static_cast<size_t>(group)];
            if (!coloured.isNotFound() && coloured.length.value > 0)
                target.setTemporaryForegroundColor(colors.at(key).foregroundColor, coloured);
        }
    };
    for (const ColouringRule& rule : lineColouringRules())
        apply(rule.colourKey, rule.pattern, rule.matchGroup, RegularExpression::None, range);
    const foundation::UStringView shown = foundation::UStringView(text).substr(static_cast<size_t>(range.location.value),
                                                                               static_cast<size_t>(range.length.value));
    if (shown.find(u"'''") != shown.npos || shown.find(u"\"\"\"") != shown.npos) {
        apply("string", kBlockStringPattern, 0, RegularExpression::DotMatchesLineSeparators, foundation::range(text));
        apply("format", formatColouringRule().pattern, 0, RegularExpression::None, range);
    }
    if (shown.find(u"###") != shown.npos)
        apply("comment", kBlockCommentPattern, 0, RegularExpression::DotMatchesLineSeparators | RegularExpression::AnchorsMatchLines,
              foundation::range(text));
    return target.spans();
}

// Lines of CoffeeScript pieces in random order: every character some rule needs, quotes and
// hashes in every arrangement, digits of another script, tabs, carriage returns and blocks.
foundation::UString ordinaryProgram(int lineCount, unsigned seed)
{
    const char16_t* pieces[] = {
        u"x", u" ", u"\t", u"layer", u"'", u"\"", u"#", u"# note", u"/", u"/^a", u"#{", u"}", u"{", u"new Layer", u"renew",
        u"true", u"false", u"is", u"isnt", u"not", u"and", u"or", u"if", u"then", u"@", u"@name", u":", u"a:", u".", u"..",
        u"...", u".prop", u"->", u"=>", u"|>", u"|", u"<", u">", u"<=", u"==", u"!=", u"&&", u"!", u"=", u"+", u"-", u"*",
        u"0", u"42", u"3.5e+2", u"0xff", u"0xFF", u"7f", u"\u0663", u"\u00e9t\u00e9", u"_k9", u"(", u")", u"[", u"]", u",",
        u"'''", u"\"\"\"", u"###", u"\r",
    };
    std::mt19937 random(seed);
    foundation::UString text;
    for (int line = 0; line < lineCount; ++line) {
        const unsigned count = random() % 16;
        for (unsigned i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        text += u"\n";
    }
    return text;
}

// The range from the start of line `first` to the end of line `last` (0-based, line feeds included).
Range linesRange(foundation::UStringView text, int first, int last)
{
    size_t start = 0;
    size_t end = text.size();
    int line = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n')
            continue;
        ++line;
        if (line == first)
            start = i + 1;
        if (line == last + 1) {
            end = i + 1;
            break;
        }
    }
    return Range::fromBounds(Utf16Offset(static_cast<int64_t>(start)), Utf16Offset(static_cast<int64_t>(end)));
}

// Skipping rules a line cannot match and searching line by line under a time limit changes no
// colour of an ordinary program, whole or recoloured from some line to some later line.
TEST(SyntaxColouring, OrdinaryProgramsColourAsPlainRuleByRuleSearchesDo)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const foundation::UString text = ordinaryProgram(60, seed);
        for (const Range part : { foundation::range(text), linesRange(text, 9, 30) }) {
            RecordingColouringTarget target(text);
            QKSyntaxColoringDelegate().textView(target, part);
            ASSERT_EQ(target.spans(), colourWithoutBounds(text, part)) << "seed " << seed << ", range " << part;
        }
    }
}

// The keyword rule's words, grouped by first letter for speed, find exactly what the plain list of
// words finds: on programs of every piece, and on words that only start or end like a keyword.
TEST(SyntaxColouring, TheGroupedKeywordPatternFindsWhatThePlainListFinds)
{
    using foundation::RegularExpression;
    const auto plain = RegularExpression::make(
        uR"re(\b(null|this|new|delete|typeof|in|instanceof|return|throw|break|continue|debugger|yield|if|else|switch|for|while|do|try|catch|finally|class|extends|super|undefined|then|unless|until|loop|of|by|when)(?=\b)|@)re");
    ASSERT_TRUE(plain);
    const ColouringRule& keyword = *std::find_if(lineColouringRules().begin(), lineColouringRules().end(),
                                                  [](const ColouringRule& rule) { return std::string_view(rule.colourKey) == "keyword"; });
    const auto grouped = RegularExpression::make(keyword.pattern);
    ASSERT_TRUE(grouped);
    auto ranges = [](const RegularExpression& expression, const foundation::UString& text) {
        std::vector<Range> found;
        for (const foundation::RegexMatch& match : expression.matches(text))
            found.push_back(match.range());
        return found;
    };
    std::vector<foundation::UString> texts {
        u"null this new delete typeof in instanceof return throw break continue debugger yield if else switch for while do try "
        u"catch finally class extends super undefined then unless until loop of by when",
        u"inn instanceofx instance nulls _if if2 do_ don undefinedx unles untill loops ofs by@when @ @@x \u00e9if if\u00e9 "
        u"new\u0301 (if)[do]{of}.then,loop;by",
    };
    for (unsigned seed = 1; seed <= 20; ++seed)
        texts.push_back(ordinaryProgram(40, seed));
    for (const foundation::UString& text : texts)
        EXPECT_EQ(ranges(*grouped, text), ranges(*plain, text)) << foundation::toUtf8(text).substr(0, 80);
}

// A long line of ordinary code keeps every rule's colours: the rules that try words at every word
// start (keys, keywords) have the room they need on it, and only hostile lines run out of time.
TEST(SyntaxColouring, ALongLineOfOrdinaryCodeKeepsItsKeywordsAndKeys)
{
    foundation::UString line;
    while (line.size() < 100'000)
        line += u"if a then b else @c; return x; width: 300, opacity: 0.5; for v in list when v isnt null then f v; ";
    const foundation::UString text = u"a = 1\n" + line + u"\nb = 2\n";
    RecordingColouringTarget target(text);
    QKSyntaxColoringDelegate().textView(target, foundation::range(text));
    const size_t last = text.rfind(u"if a then");
    const size_t key = text.rfind(u"opacity:");
    const auto colour = [](const char* kind) { return QKSyntaxColoringDelegate::syntaxColors().at(kind).foregroundColor.hexString(); };
    EXPECT_EQ(target.hexAt(last), colour("keyword"));
    EXPECT_EQ(target.hexAt(last + 5), colour("keyword")); // "then"
    EXPECT_EQ(target.hexAt(text.rfind(u"@c")), colour("keyword"));
    EXPECT_EQ(target.hexAt(key), colour("key"));
    EXPECT_EQ(target.hexAt(text.rfind(u"isnt")), colour("comparator"));
    EXPECT_EQ(target.hexAt(text.rfind(u"0.5")), colour("number"));
    EXPECT_EQ(target.spans(), colourWithoutBounds(text, foundation::range(text)));
}

// Lines on which a rule backtracks for minutes without a bound: the recolour ends at once, the
// hostile line keeps the colours of the rules that finished there, and the lines around it colour
// as usual.
TEST(SyntaxColouring, HostileLongLinesFinishAndLoseOnlyTheRuleThatRanOutOfTime)
{
    struct HostileCase {
        const char* name;
        foundation::UString line;
        // Offsets in the line and the colour key each must have (none: uncoloured).
        std::vector<std::pair<size_t, const char*>> expected;
    };
    foundation::UString quotes;
    while (quotes.size() < 100'000)
        quotes += u"s = \"ab\" + 'cd' + x ";
    quotes += u"# note";
    const HostileCase cases[] = {
        // The comment rule's pattern would try every quote against the whole rest of the line; the
        // rule is found by a direct scan, and the comment keeps its colour.
        { "quotes_and_a_hash", quotes, { { 4, "string" }, { 11, "string" }, { quotes.size() - 6, "comment" }, { quotes.size() - 1, "comment" } } },
        // The key rule tries every start of a long name that has no colon after it.
        { "long_name_after_a_key", u"k: " + foundation::UString(100'000, u'a') + u" + 1",
          { { 0, nullptr }, { 1, nullptr }, { 100'004, "operator" }, { 100'006, "number" } } },
    };
    for (const HostileCase& c : cases) {
        const foundation::UString text = u"a = 1 # before\n" + c.line + u"\nb = 'x' # after\n";
        RecordingColouringTarget target(text);
        const auto started = std::chrono::steady_clock::now();
        QKSyntaxColoringDelegate().textView(target, foundation::range(text));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Unbounded, each case takes over a minute.
        EXPECT_LT(seconds, 10.0) << c.name;

        const std::vector<ColouredSpan> spans = target.spans();
        auto has = [&](const ColouredSpan& wanted) { return std::find(spans.begin(), spans.end(), wanted) != spans.end(); };
        EXPECT_TRUE(has(span("# before", "comment"))) << c.name;
        EXPECT_TRUE(has(span("# after", "comment"))) << c.name;
        EXPECT_TRUE(has(span("'x'", "string"))) << c.name;

        // On the hostile line: none of the lost rule's colour where it would be, and the colours
        // of the rules that finished.
        const size_t lineStart = std::u16string_view(u"a = 1 # before\n").size();
        for (const auto& [offset, key] : c.expected) {
            const std::optional<std::string> hex = target.hexAt(lineStart + offset);
            if (key)
                EXPECT_EQ(hex, QKSyntaxColoringDelegate::syntaxColors().at(key).foregroundColor.hexString()) << c.name << " at " << offset;
            else
                EXPECT_EQ(hex, std::nullopt) << c.name << " at " << offset;
        }
    }
}

// The rules found by a direct scan find what their patterns find in the engine (the coloured group
// of every match, where it took part): on lines of quotes, slashes, hashes, operators, comparators,
// interpolations and every line terminator the engine's "." stops at, whole and from any place in
// the text on; and the comment rule on a few lines written out.
TEST(DirectRuleScans, FindWhatTheRulesPatternsFind)
{
    auto byEngine = [](const ColouringRule& rule, foundation::UStringView text, Range searched) {
        std::vector<Range> found;
        for (const foundation::RegexMatch& match : foundation::RegularExpression::make(rule.pattern)->matches(text, searched))
            if (!match.ranges[static_cast<size_t>(rule.matchGroup)].isNotFound())
                found.push_back(match.ranges[static_cast<size_t>(rule.matchGroup)]);
        return found;
    };
    std::vector<const ColouringRule*> scanned;
    for (const ColouringRule& rule : lineColouringRules())
        if (rule.scan)
            scanned.push_back(&rule);
    ASSERT_EQ(scanned.size(), 4u);
    const ColouringRule& comment = **std::find_if(scanned.begin(), scanned.end(),
                                                   [](const ColouringRule* rule) { return std::string_view(rule->colourKey) == "comment"; });

    struct Written {
        const char16_t* line;
        std::vector<Range> comments;
    };
    const Written written[] = {
        { u"x = 1 # c", { Range { 6_u16, 3_u16 } } },
        { u"x = 'a#b' # c", { Range { 10_u16, 3_u16 } } }, // the quoted run takes its own hash only
        { u"x = 'a' # 'b'", {} },                   // from the first quote to the last, over the hash
        { u"x = 'a' # it's", {} },                  // a quote after the hash takes the comment along
        { u"x = 'a' + 'b' # c", { Range { 14_u16, 3_u16 } } },
        { u"r = /a#b/ # c", { Range { 10_u16, 3_u16 } } },
        { u"r = /a/ # /", {} },
        { u"r = /a/ # c\n'#'", { Range { 8_u16, 3_u16 } } }, // the line feed ends what "." takes
        { u"a # b\r'c' # d", { Range { 2_u16, 3_u16 }, Range { 10_u16, 3_u16 } } },
        { u"'a\u2028# b'", { Range { 3_u16, 4_u16 } } },
        { u"#", { Range { 0_u16, 1_u16 } } },
        { u"", {} },
    };
    for (const Written& w : written) {
        const foundation::UStringView line(w.line);
        EXPECT_EQ(comment.scan(line, foundation::range(line)), w.comments) << foundation::toUtf8(line);
        EXPECT_EQ(byEngine(comment, line, foundation::range(line)), w.comments) << foundation::toUtf8(line);
    }

    const char16_t* pieces[] = { u"'", u"\"", u"#", u"/", u"a", u" ", u"#{x}", u"+", u"-", u"*", u"<", u">", u"=", u"!", u"|", u"&",
                                 u"\n", u"\r", u"\v", u"\f", u"\u0085", u"\u2028", u"\u2029", u"\u00e9", u"\U0001F600", u"''" };
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        foundation::UString text;
        const unsigned count = random() % 40;
        for (unsigned i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        const Range searched = Range::fromBounds(Utf16Offset(static_cast<int64_t>(random() % (text.size() + 1)) / (round % 2 + 1)),
                                                 Utf16Offset(static_cast<int64_t>(text.size())));
        for (const ColouringRule* rule : scanned)
            ASSERT_EQ(rule->scan(text, searched), byEngine(*rule, text, searched))
                << rule->colourKey << " in " << foundation::toUtf8(text) << " from " << searched.location;
    }
}

struct NeedsCase {
    const char* text;
    const char* alternatives;
    bool holds;
};

TEST(CharactersPresent, HoldsAllCharactersOfOneAlternative)
{
    const NeedsCase cases[] = {
        { "a # b", "#", true },
        { "a b", "#", false },
        { "x isnt y", "is not and or", true },
        { "s t", "is not and or", false },
        { "rot", "is not and or", true }, // the "o" and the "r" of "or", in any order
        { "#{}", "#{}", true },
        { "#{", "#{}", false },
        { "a > b", "-> |> =>", false },
        { "a => b", "-> |> =>", true },
        { "", "#", false },
        { "anything", "", false },
    };
    for (const NeedsCase& c : cases)
        EXPECT_EQ(CharactersPresent(foundation::fromUtf8(c.text)).holdsAllOfOneOf(c.alternatives), c.holds)
            << c.text << " / " << c.alternatives;
    EXPECT_TRUE(CharactersPresent(u"x \u0663").holdsNonAscii());
    EXPECT_FALSE(CharactersPresent(u"x 3").holdsNonAscii());
}

TEST(CompiledPatternCache, CompilesEachPatternAndOptionsOnce)
{
    using foundation::RegularExpression;
    const RegularExpression* first = compiledPattern(u"a+b", RegularExpression::None);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(compiledPattern(u"a+b", RegularExpression::None), first);
    // The options are part of what was compiled.
    const RegularExpression* dotAll = compiledPattern(u"a+b", RegularExpression::DotMatchesLineSeparators);
    EXPECT_NE(dotAll, first);
    EXPECT_EQ(compiledPattern(u"a+b", RegularExpression::DotMatchesLineSeparators), dotAll);
}

// A pattern that does not compile is null, and is told once, through the program's log.
TEST(CompiledPatternCache, APatternThatDoesNotCompileIsLoggedOnce)
{
    testsupport::LogRecorder log("Editor");
    EXPECT_EQ(compiledPattern(u"(never closed in the cache test", foundation::RegularExpression::None), nullptr);
    EXPECT_EQ(compiledPattern(u"(never closed in the cache test", foundation::RegularExpression::None), nullptr);
    EXPECT_EQ(log.count("Regular expression does not compile: (never closed in the cache test"), 1u)
        << ::testing::PrintToString(log.messages());
}

} // namespace
} // namespace editor
