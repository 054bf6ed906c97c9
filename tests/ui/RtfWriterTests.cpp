// RTF of attributed text: the escapes every reader depends on, the colour and font tables, and a
// reading by an independent RTF reader where one is installed.

#include "platform/graphics/RtfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using foundation::Range;
using foundation::Utf16Offset;
using graphics::AttributedString;
using graphics::Color;
using graphics::Font;
using graphics::RTFFromRange;

namespace {

// The text of the document's runs, between the header and the closing brace.
std::string body(const std::string& rtf)
{
    // The marker ends the header, so the text starts just after it. The search for the end runs
    // backwards because each run closes with a brace of its own, and only the last one followed by
    // a line feed closes the document.
    size_t start = rtf.find("\\pard\\plain\n");
    EXPECT_NE(start, std::string::npos) << rtf;
    start += std::string("\\pard\\plain\n").size();
    size_t end = rtf.rfind("}\n");
    return rtf.substr(start, end - start);
}

// Walks the bytes once, counting open groups. It returns void because ASSERT needs that, and a
// failed ASSERT leaves only this function: the calling test goes on.
void expectWellFormed(const std::string& rtf)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u) << rtf;
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // Plain char may be signed, and a byte such as 0xE9 would then be negative and pass the
        // 7-bit check.
        unsigned char c = static_cast<unsigned char>(rtf[i]);
        ASSERT_LT(c, 0x80) << "not 7-bit at " << i;
        if (c == '\\') {
            ++i; // an escaped brace or backslash is text
            continue;
        }
        if (c == '{')
            ++depth;
        if (c == '}') {
            // Compares the depth before this brace closes its group, so a closing brace with
            // nothing open fails at once instead of being balanced by a later opening one.
            ASSERT_GT(depth--, 0) << "unbalanced at " << i;
        }
    }
    EXPECT_EQ(depth, 0);
}

// Sets the colour alone, so font and size keep their defaults and such runs still start with
// \f0\fs24.
graphics::TextAttributes coloured(Color color)
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    return attributes;
}

graphics::TextAttributes inFont(const Font& font)
{
    graphics::TextAttributes attributes;
    attributes.font = font;
    return attributes;
}

// The run expected for text without attributes. RTF counts sizes in half-points, so \fs24 is 12
// points, and \cf0 is the default colour.
std::string plainRun(const std::string& escaped) { return "{\\f0\\fs24\\cf0 " + escaped + "}"; }

} // namespace

TEST(RtfWriter, EscapesTextAsReadersExpect)
{
    const struct {
        const char* what;
        std::u16string text;
        std::string escaped;
    } cases[] = {
        { "ASCII", u"x = 1 # ok", "x = 1 # ok" },
        { "RTF's own characters", u"a\\b{c}", "a\\\\b\\{c\\}" },
        { "Latin-1", u"caf\u00E9", "caf\\u233?" },
        { "above 32767 is negative", u"\uFFFD\u8000", "\\u-3?\\u-32768?" },
        { "outside the BMP: two surrogates", u"\U0001F600", "\\u-10179?\\u-8704?" },
        { "line breaks", u"a\nb\r\nc\rd\u2029e\u0085f", "a\\par\nb\\par\nc\\par\nd\\par\ne\\par\nf" },
        { "line separator and tab", u"x\u2028y\tz", "x\\line y\\tab z" },
        { "controls", u"a\u0001b\u007F", "a\\u1?b\\u127?" },
        { "NUL is left out", std::u16string(u"a\0b", 3), "ab" },
        { "empty", u"", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rtf = RTFFromRange(AttributedString(c.text));
        expectWellFormed(rtf);
        // Empty text produces no run at all, not an empty group.
        EXPECT_EQ(body(rtf), c.text.empty() ? "" : plainRun(c.escaped));
    }
}

TEST(RtfWriter, ColoursGoToTheTableOnceAndRunsNameThem)
{
    const Color green = Color::fromBytes(0x9E, 0xE5, 0x56);
    const Color yellow = Color::fromBytes(0xFF, 0xC2, 0x2C, 0.5); // alpha has no place in RTF
    AttributedString text(u"'s' if x 't'");
    // Ranges are an offset and a length: 0+3 is 's', 4+2 is if, and 9+3 is 't'. The units between
    // them keep no colour and come out as \cf0 runs.
    text.setAttributes(coloured(green), { Utf16Offset(0), Utf16Offset(3) });
    text.setAttributes(coloured(yellow), { Utf16Offset(4), Utf16Offset(2) });
    text.setAttributes(coloured(green), { Utf16Offset(9), Utf16Offset(3) });

    std::string rtf = RTFFromRange(text);
    expectWellFormed(rtf);
    // The lone semicolon at the front is entry 0, the default colour, so green is 1 and yellow 2.
    // The second green run names entry 1 again instead of adding a third.
    EXPECT_NE(rtf.find("{\\colortbl;\\red158\\green229\\blue86;\\red255\\green194\\blue44;}"), std::string::npos) << rtf;
    EXPECT_EQ(body(rtf), "{\\f0\\fs24\\cf1 's'}{\\f0\\fs24\\cf0  }{\\f0\\fs24\\cf2 if}{\\f0\\fs24\\cf0  x }{\\f0\\fs24\\cf1 't'}");

    // Part of the text: only its colours, renumbered.
    rtf = RTFFromRange(text, { Utf16Offset(4), Utf16Offset(4) });
    // Units 4 to 7 are "if x". Green does not occur there, so yellow moves from entry 2 to entry
    // 1.
    EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green194\\blue44;}"), std::string::npos) << rtf;
    EXPECT_EQ(body(rtf), "{\\f0\\fs24\\cf1 if}{\\f0\\fs24\\cf0  x}");
}

TEST(RtfWriter, FontTableNamesTheFamiliesDrawnWithSizesAndWeights)
{
    const Font code = Font::named("RobotoMono-Regular", 13);
    const Font bold = Font::named("RobotoMono-Bold", 11.5);
    // A semicolon ends a font table entry and braces delimit groups, so the name must be written
    // with \'3b, \{ and \}.
    const Font label = Font::named("Semi;Colon {Family}", 9);
    AttributedString text(u"abc");
    text.setAttributes(inFont(code), { Utf16Offset(0), Utf16Offset(1) });
    text.setAttributes(inFont(bold), { Utf16Offset(1), Utf16Offset(1) });
    text.setAttributes(inFont(label), { Utf16Offset(2), Utf16Offset(1) });

    std::string rtf = RTFFromRange(text);
    expectWellFormed(rtf);
    // The expected table has one entry for both fonts, which holds only if they resolve to the
    // same family.
    ASSERT_EQ(code.installedFamily(), bold.installedFamily());
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 " + code.installedFamily() + ";}{\\f1\\fnil\\fcharset0 Semi\\'3bColon \\{Family\\};}}"),
              std::string::npos)
        << rtf;
    // Sizes double into half-points: 13 gives 26, 11.5 gives 23 and 9 gives 18. The bold face
    // shares \f0 with the regular one and differs by \b.
    EXPECT_EQ(body(rtf), "{\\f0\\fs26\\cf0 a}{\\f0\\fs23\\b\\cf0 b}{\\f1\\fs18\\cf0 c}");
}

TEST(RtfWriter, ACarriageReturnAndLineFeedAreOneBreakAcrossRunsButNotAcrossTheRangeStart)
{
    AttributedString text(u"a\r\nb");
    // The colour starts at the line feed, splitting the CR LF pair between two runs. The first run
    // writes the break and the second must not repeat it.
    text.setAttributes(coloured(Color::white()), { Utf16Offset(2), Utf16Offset(2) });
    EXPECT_EQ(body(RTFFromRange(text)), "{\\f0\\fs24\\cf0 a\\par\n}{\\f0\\fs24\\cf1 b}");
    // This range begins at the line feed, with its carriage return outside, so the line feed
    // counts as a break by itself.
    EXPECT_EQ(body(RTFFromRange(text, { Utf16Offset(2), Utf16Offset(2) })), "{\\f0\\fs24\\cf1 \\par\nb}");
}

TEST(RtfWriter, AnIndependentReaderGetsTheTextBack)
{
    if (std::system("command -v unrtf >/dev/null") != 0)
        GTEST_SKIP() << "unrtf is not installed";
    AttributedString text(u"x = {a: \"b\\c\"}\ncaf\u00E9 \u4E2D \U0001F600 end");
    text.setAttributes(coloured(Color::fromBytes(0xF9, 0x5F, 0xAA)), { Utf16Offset(4), Utf16Offset(3) });
    // The process id keeps test processes running at the same time from sharing a file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("RtfWriterTests-" + std::to_string(::getpid()) + ".rtf");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before unrtf opens it.
    std::ofstream(file) << RTFFromRange(text);
    const auto unrtf = [&](const char* mode) {
        std::string output;
        // If the pipe cannot be opened the output stays empty, and the searches below fail and
        // print it.
        if (FILE* pipe = ::popen(("unrtf " + std::string(mode) + " '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, n);
            ::pclose(pipe);
        }
        return output;
    };
    // Its plain-text mode shows only ASCII; its HTML mode names every other character.
    const std::string plain = unrtf("--text");
    const std::string html = unrtf("--html");
    std::filesystem::remove(file);
    EXPECT_NE(plain.find("x = {a: \"b\\c\"}\ncaf"), std::string::npos) << plain;
    // The coloured range is units 4 to 6, so this finds both the colour F95FAA and the literal
    // brace that had to be escaped.
    EXPECT_NE(html.find("<font color=\"#f95faa\">{a:</font>"), std::string::npos) << html;
    // The reader shows the two surrogates of U+1F600 as they come.
    EXPECT_NE(html.find("caf&eacute; &#20013; &#55357;&#56832; end"), std::string::npos) << html;
}
