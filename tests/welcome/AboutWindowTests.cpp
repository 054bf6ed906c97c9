// The about window and the credits it shows: the version label, the RTF subset reader, and links
// drawn in the link colour that open on a click and show the link cursor.

#include "WelcomeFixtures.h"

#include "platform/appkit/RichTextView.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/RtfReader.h"
#include "welcome/QKAboutWindow.h"

#include <gtest/gtest.h>

using foundation::Utf16Offset;
using graphics::attributedStringFromRTF;
namespace headless = host::headless;

TEST(RtfReader, ReadsStylesColoursParagraphsEscapesAndHyperlinks)
{
    auto text = attributedStringFromRTF(R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}
\f0\fs20 Plain \b bold\b0  \i it\i0\par
\cf1 red\cf0  caf\'e9 \u8364? \{x\}\\\par
{\field{\*\fldinst{HYPERLINK "https://example.test/a"}}{\fldrslt \cf2 link}} after})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), "Plain bold it\nred café € {x}\\\nlink after");
    // The search works in UTF-8 bytes but attributesAt takes a UTF-16 offset, so the text before
    // the match is converted and measured. For "link" the byte position is 33 and the offset 30,
    // because é takes two bytes and € three while each is one UTF-16 unit. The first match counts,
    // so a needle must not occur earlier in the text.
    auto at = [&](const std::string& needle) {
        size_t byte = text->utf8().find(needle);
        return text->attributesAt(foundation::length(foundation::fromUtf8(text->utf8().substr(0, byte))));
    };
    // \fs counts half points, so \fs20 gives 10.
    EXPECT_EQ(at("Plain").font->pointSize(), 10);
    EXPECT_EQ(at("Plain").font->fontName(), "HelveticaNeue");
    EXPECT_EQ(at("bold").font->fontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(at("it").font->fontName(), "HelveticaNeue-Italic");
    // The colour table opens with an empty entry that holds index 0, which makes red index 1 and
    // blue index 2.
    EXPECT_EQ(at("red").foregroundColor, graphics::Color::rgba(1, 0, 0, 1));
    // The needle starts with the space because that space already follows \cf0. Index 0 is the
    // empty entry and falls back to black.
    EXPECT_EQ(at(" caf").foregroundColor, graphics::Color::black());
    EXPECT_EQ(at("link").link, std::optional<std::string>("https://example.test/a"));
    EXPECT_EQ(at("link").foregroundColor, graphics::Color::rgba(0, 0, 1, 1));
    EXPECT_FALSE(at(" after").link);
    // Input without the RTF header gives an empty result, not a plain string.
    EXPECT_FALSE(attributedStringFromRTF("plain text"));
    // Cut short anywhere, it still ends without failing.
    std::string whole = R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf1 a\'e{\field{\*\fldinst HYPERLINK "x)";
    // Five characters are just "{\rtf", the shortest prefix tried. Longer ones stop inside the
    // colour table, a hex escape, a nested group or the quoted address. Results are ignored, since
    // returning at all is what counts.
    for (size_t length = 5; length <= whole.size(); ++length)
        attributedStringFromRTF(whole.substr(0, length));
}

TEST(AboutWindow, ShowsTheBundleVersionAndTheCreditsWithLinksInTheLinkColour)
{
    headless::install();
    auto& about = welcome::QKAboutWindow::sharedInstance();
    // Addresses are compared, so this fails if a second window object is ever made. Tests in the
    // same process therefore share this window and its state.
    EXPECT_EQ(&about, &welcome::QKAboutWindow::sharedInstance());
    about.showWindow(nullptr);
    ASSERT_TRUE(about.versionLabel());
    EXPECT_EQ(about.versionLabel()->stringValue(), foundation::Bundle::main().infoString("CFBundleShortVersionString"));
    // Guards the comparison above, which two empty strings would also pass.
    ASSERT_FALSE(about.versionLabel()->stringValue().empty());

    auto* credits = about.textView();
    ASSERT_GT(credits->textStorage().length().value, 50);
    EXPECT_EQ(credits->linkTextAttributes().foregroundColor, graphics::Color::rgba(0.16, 0.69, 0.98, 1.0));
    // Find a link and a pixel of it drawn in the link colour.
    auto shown = credits->displayedText();
    // Stays empty until a run with a link turns up, then keeps the first one. The assertion after
    // the loop stops the test before an empty range is dereferenced.
    std::optional<foundation::Range> linkRange;
    for (auto& run : shown.runs())
        if (run.attributes.link && !linkRange)
            linkRange = run.range;
    ASSERT_TRUE(linkRange);
    EXPECT_EQ(shown.attributesAt(linkRange->location).foregroundColor, graphics::Color::rgba(0.16, 0.69, 0.98, 1.0));
    graphics::Image image = headless::snapshot(*about.window());
    // Converting to a null view gives window coordinates, the space that both the pixel search and
    // the mouse events below are based on.
    graphics::Rect area = credits->convertRectToView(credits->bounds(), nullptr);
    // Image rows count down from the top while window y counts up from the bottom, so each
    // conversion subtracts from this height.
    double height = about.window()->frame().height();
    bool found = false;
    std::optional<graphics::Point> linkPoint;
    // The top edge of the text area, maxY, becomes the first row. With a height of 400 and a maxY
    // of 300 the scan starts at row 100. Both loops also test found, so the first match ends the
    // whole search.
    for (int y = int(height - area.maxY()); y < int(height - area.minY()) && !found; ++y)
        for (int x = int(area.minX()); x < int(area.maxX()) && !found; ++x) {
            graphics::Color pixel = image.pixelAt(x, y);
            // The tolerance of 0.03 is about 7 steps of 255, enough for rounding but too tight for
            // glyph edges strongly blended with the background.
            if (std::abs(pixel.red - 0.16) < 0.03 && std::abs(pixel.green - 0.69) < 0.03 && std::abs(pixel.blue - 0.98) < 0.03) {
                found = true;
                // Half a point is added to hit the middle of the pixel. Row 0 in a window 400 high
                // becomes y 399.5.
                linkPoint = graphics::Point { x + 0.5, height - y - 0.5 };
            }
        }
    ASSERT_TRUE(found) << "no pixel in the link colour";

    // Over the link the pointer becomes the hand; a click opens the link.
    std::vector<std::string> opened;
    credits->setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    appkit::Event moved;
    moved.type = appkit::EventType::MouseMoved;
    moved.locationInWindow = *linkPoint;
    credits->mouseMoved(moved);
    EXPECT_EQ(credits->currentCursor(), appkit::Cursor::PointingHand);
    // Unlike the move above, which is handed straight to the text view, the click goes through the
    // window and so also depends on hit testing.
    headless::click(*about.window(), *linkPoint);
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    // One point in from the top left corner of the text area, where no link is expected, so the
    // cursor must change back from the hand.
    moved.locationInWindow = { area.minX() + 1, area.maxY() - 1 };
    credits->mouseMoved(moved);
    EXPECT_EQ(credits->currentCursor(), appkit::Cursor::Arrow);
}

TEST(AboutWindow, ItsContentFillsTheFrameUnderAClearTitleBarThatShowsNoTitle)
{
    headless::install();
    auto& about = welcome::QKAboutWindow::sharedInstance();
    about.showWindow(nullptr);
    appkit::Window* window = about.window();
    ASSERT_TRUE(window);
    // Only these bits are compared, so the window may carry further style flags without failing.
    const uint32_t required = appkit::WindowStyleTitled | appkit::WindowStyleClosable | appkit::WindowStyleFullSizeContentView;
    EXPECT_EQ(window->styleMask() & required, required);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->titleVisibility(), appkit::WindowTitleVisibility::Hidden);
    EXPECT_TRUE(window->isMovableByWindowBackground());
    // The desktop still knows the window by its name.
    EXPECT_EQ(window->title(), "About Vorlen Davuve");
    // With a full-size content view the content reaches under the title bar. Without that style it
    // would be shorter than the frame by the bar's height.
    EXPECT_EQ(window->contentView()->frame(), (graphics::Rect { 0, 0, window->frame().width(), window->frame().height() }));
}
