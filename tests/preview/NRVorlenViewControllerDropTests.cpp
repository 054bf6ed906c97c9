// Dropped and pasted files: copied into the project byte for byte and put to use through the
// editor's snippets; a replaced file goes to the Trash; a copy that fails inserts no code.

#include "PreviewControllerSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <limits>

using namespace previewtest;

namespace {

// A small PNG of the given size, written with GdkPixbuf's own encoder.
void writePng(const fs::path& path, int width, int height)
{
    // The scratch subfolders do not exist yet, and saving the image would not create them.
    fs::create_directories(path.parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // An ASSERT in a helper returns from the helper alone; the calling test goes on and fails at
    // its later checks.
    ASSERT_NE(pixbuf, nullptr);
    // A new pixbuf's memory is not cleared, so it is filled to give defined pixels.
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    // The data is PNG whatever the path's extension, so a.gif and shot.jpeg below hold PNG data
    // too: the name decides the kind, and the content gives the size. EXPECT and not ASSERT, so
    // that the pixbuf is still released after a failed save.
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// An MP4 of the given size made by ffmpeg; `audioOnly` makes one with no video track.
void writeVideo(const fs::path& path, int width, int height, bool audioOnly = false)
{
    fs::create_directories(path.parent_path());
    // Both inputs are generated by ffmpeg itself, so no media file has to be kept with the tests.
    // The sound input ignores width and height.
    const std::string input = audioOnly ? "-f lavfi -i sine=frequency=440:duration=0.2"
                                        : "-f lavfi -i color=c=blue:s=" + std::to_string(width) + "x" + std::to_string(height) + ":d=0.2";
    // With -y an existing file is overwritten; otherwise ffmpeg could stop to ask. The quotes keep
    // a path with spaces in one piece.
    const std::string command = "ffmpeg -loglevel error -y " + input + " '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

TEST_F(PreviewFixture, ADroppedImageIsCopiedIntoANewImagesFolderAndInsertedWithItsSize)
{
    // The folder must be absent at the start, or the copy would not show that the drop creates it.
    ASSERT_FALSE(fs::exists(project / "images"));
    const fs::path source = scratch / "drop" / "Logo.PNG";
    // Unequal sides would reveal swapped width and height, and the capital extension has to be
    // recognised and kept in the copy's name.
    writePng(source, 37, 21);
    ASSERT_TRUE(waitForLoad());

    preview->droppedFiles({ source });
    EXPECT_EQ(readText(project / "images" / "Logo.PNG"), readText(source));
    ASSERT_EQ(editor->snippets.size(), 1u);
    EXPECT_EQ(editor->snippets[0].name, "DropImage");
    // The sizes are handed to the snippet as strings, not numbers.
    EXPECT_EQ(editor->snippets[0].context, (Json { { "imageName", "Logo.PNG" }, { "width", "37" }, { "height", "21" } }));
    EXPECT_FALSE(editor->snippets[0].onTop);

    // Dropped again from the project's own folder: not copied, inserted again.
    preview->droppedFiles({ project / "images" / "Logo.PNG" });
    EXPECT_EQ(editor->snippets.size(), 2u);

    // A different file of the same name replaces it; the old one is in the Trash, not lost.
    const std::string old = readText(project / "images" / "Logo.PNG");
    const fs::path other = scratch / "other" / "Logo.PNG";
    writePng(other, 5, 6);
    // An older Logo.PNG in the Trash must not be taken for the one that the next drop puts there.
    forgetTrashedItem("Logo.PNG");
    preview->droppedFiles({ other });
    EXPECT_EQ(readText(project / "images" / "Logo.PNG"), readText(other));
    EXPECT_EQ(readText(trashedItem("Logo.PNG")), old);
    // The size comes from the new file, 5 by 6, and not from the 37 by 21 image it replaced.
    EXPECT_EQ(editor->snippets.back().context["width"], "5");
}

TEST_F(PreviewFixture, DroppedVideosGetTheirTrackSizeWithDefaultsForMissingSides)
{
    const fs::path video = scratch / "drop" / "clip.mp4";
    writeVideo(video, 64, 48);
    const fs::path audio = scratch / "drop" / "tone.m4a";
    writeVideo(audio, 0, 0, true);
    ASSERT_TRUE(waitForLoad());

    // Three outcomes are kept apart: a video gives its track size, a readable file with no video
    // track gives 0 by 0, and a file that cannot be opened gives no size at all.
    EXPECT_EQ(preview::NRVorlenViewController::videoSizeOfFile(video), (graphics::Size { 64, 48 }));
    EXPECT_EQ(preview::NRVorlenViewController::videoSizeOfFile(audio), (graphics::Size { 0, 0 }));
    EXPECT_EQ(preview::NRVorlenViewController::videoSizeOfFile(scratch / "none.mp4"), std::nullopt);

    preview->droppedFiles({ video, audio });
    EXPECT_EQ(readText(project / "images" / "clip.mp4"), readText(video));
    ASSERT_EQ(editor->snippets.size(), 2u);
    EXPECT_EQ(editor->snippets[0].name, "DropVideo");
    EXPECT_EQ(editor->snippets[0].context, (Json { { "videoName", "clip.mp4" }, { "width", "64" }, { "height", "48" } }));
    // The sound file is inserted as a video, and its two zero sides become the defaults, 320 by
    // 240.
    EXPECT_EQ(editor->snippets[1].context, (Json { { "videoName", "tone.m4a" }, { "width", "320" }, { "height", "240" } }));

    struct Case {
        graphics::Size size;
        const char* width;
        const char* height;
    };
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Each side is judged alone, so 0 by 480 becomes 320 by 480. Fractions are cut, not rounded:
    // 12.9 gives 12, and 0.99 gives 0, which counts as missing and becomes 240. The last row is 2
    // to the power 63, one more than a signed 64-bit integer holds, where a plain conversion would
    // be undefined.
    const Case cases[] = {
        { { 0, 480 }, "320", "480" },
        { { 640, 0 }, "640", "240" },
        { { 12.9, 7.2 }, "12", "7" },
        { { 0.5, 0.99 }, "320", "240" },
        // Sides read from a file: beyond a 64-bit integer they are cut to the largest one, and one
        // that is not a number is missing.
        { { 1e30, notANumber }, "9223372036854775807", "240" },
        { { 9223372036854775808.0, 4096 }, "9223372036854775807", "4096" },
    };
    for (const Case& c : cases) {
        preview->droppedVideo(c.size, video);
        // The list grows with each row, so the last entry is the one this row inserted.
        EXPECT_EQ(editor->snippets.back().context["width"], c.width);
        EXPECT_EQ(editor->snippets.back().context["height"], c.height);
    }
}

TEST_F(PreviewFixture, AMixedDropHandlesImagesAndModulesAndSkipsTheRest)
{
    const fs::path image = scratch / "drop" / "a.gif";
    writePng(image, 3, 4);
    const fs::path module = scratch / "drop" / "utils.coffee";
    writeText(module, "exports.x = 1\n");
    const fs::path text = scratch / "drop" / "notes.txt";
    writeText(text, "hello");
    // Made before the drop, so that it is listening when the unsupported file is logged.
    LogRecorder log("preview");
    ASSERT_TRUE(waitForLoad());
    const size_t loads = engine->loadedURIs().size();

    preview->droppedFiles({ image, text, module });
    EXPECT_TRUE(fs::exists(project / "images" / "a.gif"));
    EXPECT_EQ(readText(project / "modules" / "utils.coffee"), "exports.x = 1\n");
    EXPECT_FALSE(fs::exists(project / "images" / "notes.txt"));
    EXPECT_TRUE(log.contains("Error: supported: " + text.string()));
    // The text file inserts nothing, so the module that was dropped third has the second snippet.
    ASSERT_EQ(editor->snippets.size(), 2u);
    EXPECT_EQ(editor->snippets[1].name, "DropModule");
    // The snippet gets the name without its extension, as a require call uses it, and unlike the
    // image's it goes on top of the program.
    EXPECT_EQ(editor->snippets[1].context, (Json { { "moduleName", "utils" } }));
    EXPECT_TRUE(editor->snippets[1].onTop);
    // The module is built into the page that the drop reloaded.
    ASSERT_TRUE(waitForLoad(loads + 1));
    EXPECT_TRUE(fs::exists(project / "vorlen" / "vorlen.modules.js"));
    ASSERT_TRUE(testsupport::drainMainQueue());
    // Counted after the queue is drained, so a second reload started by the same drop would show
    // up here.
    EXPECT_EQ(engine->loadedURIs().size(), loads + 1);
}

TEST_F(PreviewFixture, AModuleAlreadyRequiredOnlyMovesTheInsertionPoint)
{
    const fs::path module = scratch / "drop" / "utils.coffee";
    writeText(module, "exports.x = 1\n");
    ASSERT_TRUE(waitForLoad());
    window->sheetAnswer = 0; // the second drop replaces the module the first one copied
    struct Case {
        std::string program;
        // Counted in characters, not UTF-8 bytes. In the first program "é = 1" and its newline
        // take 6, and "u = require 'utils'" takes 19, so the caret is at 25; bytes would give 26.
        // The second require is passed over: the first match wins.
        int64_t caret;
    };
    const Case cases[] = {
        { "é = 1\nu = require 'utils'\nrequire 'utils'\n", 25 },
        { "u = require \"utils\"\n", 19 },
    };
    for (const Case& c : cases) {
        editor->text = foundation::fromUtf8(c.program);
        // The editor keeps its records from row to row, so both lists are emptied before the drop
        // is measured.
        editor->snippets.clear();
        editor->selections.clear();
        preview->droppedModule(module);
        EXPECT_TRUE(editor->snippets.empty()) << c.program;
        ASSERT_EQ(editor->selections.size(), 1u) << c.program;
        EXPECT_EQ(editor->selections[0].location.value, c.caret) << c.program;
        EXPECT_EQ(editor->selections[0].length.value, 0);
    }
}

TEST_F(PreviewFixture, ReplacingAModuleAsksFirstAndTrashesTheOldOne)
{
    writeText(project / "modules" / "utils.coffee", "old = 1\n");
    const fs::path module = scratch / "drop" / "utils.coffee";
    writeText(module, "new = 2\n");
    ASSERT_TRUE(waitForLoad());
    const size_t loads = engine->loadedURIs().size();

    // The answer is the index of the button in the sheet, 0 for Replace and 1 for Cancel, and has
    // to be set before the drop that asks.
    window->sheetAnswer = 1; // Cancel
    preview->droppedModule(module);
    ASSERT_EQ(window->sheets.size(), 1u);
    EXPECT_EQ(window->sheets[0].message, "\"utils.coffee\" already exists. Do you want to replace it?");
    EXPECT_EQ(window->sheets[0].informativeText,
              "A module with the same name already exists in this project. Replacing it will overwrite its current contents.");
    EXPECT_EQ(window->sheets[0].buttons, (std::vector<std::string> { "Replace", "Cancel" }));
    // Cancel stops everything: the old module stays, no snippet is inserted and the page does not
    // reload.
    EXPECT_EQ(readText(project / "modules" / "utils.coffee"), "old = 1\n");
    EXPECT_TRUE(editor->snippets.empty());
    EXPECT_EQ(engine->loadedURIs().size(), loads);

    forgetTrashedItem("utils.coffee");
    window->sheetAnswer = 0; // Replace
    preview->droppedModule(module);
    // The earlier Cancel is not remembered; the second drop asks again.
    EXPECT_EQ(window->sheets.size(), 2u);
    EXPECT_EQ(readText(project / "modules" / "utils.coffee"), "new = 2\n");
    EXPECT_EQ(readText(trashedItem("utils.coffee")), "old = 1\n");
    EXPECT_EQ(editor->snippets.size(), 1u);
    ASSERT_TRUE(waitForLoad(loads + 1));
}

TEST_F(PreviewFixture, ACopyThatFailsShowsAnAlertAndInsertsNoCode)
{
    const fs::path source = scratch / "drop" / "pic.png";
    writePng(source, 2, 2);
    // "images" is a file, so no folder can be made there.
    writeText(project / "images", "in the way");
    ASSERT_TRUE(waitForLoad());
    preview->droppedFiles({ source });
    // The obstacle is left as it was and not replaced to make room for the folder.
    EXPECT_EQ(readText(project / "images"), "in the way");
    EXPECT_TRUE(editor->snippets.empty());
    ASSERT_EQ(window->alerts.size(), 1u);
    EXPECT_EQ(window->alerts[0].message, "\"pic.png\" could not be copied into the project.");
}

TEST_F(PreviewFixture, AnUnreadableSourceShowsAnAlertAndInsertsNoCode)
{
    ASSERT_TRUE(waitForLoad());
    // Called directly with no size and a path that was never created. It ends in the same alert as
    // a folder that cannot be made, so both failures look alike to the user.
    preview->droppedImage(std::nullopt, scratch / "gone" / "missing.png");
    EXPECT_TRUE(editor->snippets.empty());
    ASSERT_EQ(window->alerts.size(), 1u);
    EXPECT_EQ(window->alerts[0].message, "\"missing.png\" could not be copied into the project.");
}

TEST_F(PreviewFixture, PastedFilesAreHandledByKindAndOnlyWhenTheyLoad)
{
    const fs::path image = scratch / "paste" / "shot.jpeg";
    writePng(image, 8, 9);
    const fs::path broken = scratch / "paste" / "broken.png";
    writeText(broken, "not an image");
    const fs::path module = scratch / "paste" / "lib.js";
    writeText(module, "exports.y = 2;\n");
    ASSERT_TRUE(waitForLoad());

    // Posts with the editor's text view as the sender and the path in the details, the way a paste
    // is announced to the preview.
    auto paste = [&](const char* name, const fs::path& path) {
        foundation::NotificationCenter::defaultCenter().post(name, editor->textViewObject(), Json { { "filePath", path.string() } });
    };
    paste(app::kPastedImageNotification, image);
    // The extension says image, but the content loads neither as an image nor as a video, so both
    // notifications are dropped with no copy and no snippet.
    paste(app::kPastedImageNotification, broken);
    paste(app::kPastedVideoNotification, broken);
    paste(app::kPastedModuleNotification, module);
    // Four pastes give two snippets, so the module comes directly after the image.
    ASSERT_EQ(editor->snippets.size(), 2u);
    EXPECT_EQ(editor->snippets[0].context, (Json { { "imageName", "shot.jpeg" }, { "width", "8" }, { "height", "9" } }));
    EXPECT_EQ(editor->snippets[1].context, (Json { { "moduleName", "lib" } }));
    EXPECT_FALSE(fs::exists(project / "images" / "broken.png"));
}

TEST(NRVorlenViewControllerFileKinds, KindsComeFromTheLowerCasedExtension)
{
    using Kind = preview::NRVorlenViewController::FileKind;
    struct Case {
        const char* name;
        Kind kind;
    };
    // Only the last extension counts: "a.png.txt" is Other, and so is "png", which has none. The
    // lists are exact, so "tif" is an image while "tiff" is not, and "m4a" is treated as a video.
    const Case cases[] = {
        { "a.png", Kind::Image }, { "a.JPG", Kind::Image }, { "a.jpeg", Kind::Image }, { "a.tif", Kind::Image }, { "a.GIF", Kind::Image },
        { "a.mov", Kind::Video }, { "a.MP4", Kind::Video }, { "a.m4a", Kind::Video },
        { "a.coffee", Kind::Module }, { "a.JS", Kind::Module },
        { "a.tiff", Kind::Other }, { "a.txt", Kind::Other }, { "png", Kind::Other }, { "a.png.txt", Kind::Other },
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview::NRVorlenViewController::kindOfFile(c.name), c.kind) << c.name;
}
