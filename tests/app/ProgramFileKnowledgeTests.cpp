// The program file on its own: telling the echo of the document's own write from another program's
// change, asking once per run of undecodable texts, and dropping an answer that comes too late.

#include "app/document/ProgramFile.h"

#include "DocumentFakes.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;

// A window whose sheets stay up until the test answers them.
struct WindowWithOpenSheets : app::DocumentWindowServices {
    // Completions in the order the sheets were opened. A test answers a sheet by calling its entry
    // with a button, at any time, even after the one who asked has gone.
    std::vector<std::function<void(int)>> openSheets;
    void runSavePanel(const app::SavePanelOptions&, app::SavePanelDelegate&, std::function<void(std::optional<fs::path>)>) override {}
    void runAlert(const app::AlertContent&) override {}
    void presentSheet(const app::AlertContent&, std::function<void(int)> completion) override { openSheets.push_back(std::move(completion)); }
};

// A scratch program path, a reader for the real disk and a window that answers by itself. The file
// at program is not created here; each test writes what it needs.
struct ProgramFileOnDisk {
    ScratchFolder scratch;
    fs::path program = scratch / "app.coffee";
    // The reader passes failures on through error, which lets the program file tell a missing file
    // from one it cannot read.
    app::ProgramFile::Reader reader = [](const fs::path& path, std::error_code& error) { return foundation::FileManager::readFile(path, error); };
    std::shared_ptr<app::DocumentWindowServices> window;
    std::shared_ptr<FakeWindow> answeringWindow = std::make_shared<FakeWindow>();

    ProgramFileOnDisk()
    {
        // The user keeps the file: the problem stays until a test lifts it.
        answeringWindow->sheetAnswer = app::ProgramFile::kKeepButton;
        // The same window is held twice: window is the slot given to the program file, and
        // answeringWindow keeps the full type so that tests can count its sheets.
        window = answeringWindow;
    }
};

TEST(ProgramFileKnowledge, OnlyAChangeFromWhatTheDocumentLastReadOrWroteIsTaken)
{
    ProgramFileOnDisk disk;
    app::ProgramFile file(disk.reader, disk.window);
    writeText(disk.program, "first");
    EXPECT_EQ(file.read(disk.program), "first");
    // read already made "first" the known text, so finding it on disk again is no change.
    EXPECT_EQ(file.readChange(disk.program), std::nullopt) << "the text it opened";

    writeText(disk.program, "saved");
    // Without this note the saved text would differ from "first", the last text known, and would
    // come back as someone else's change.
    file.noteWritten("saved");
    EXPECT_EQ(file.readChange(disk.program), std::nullopt) << "the echo of its own save";

    writeText(disk.program, "outside");
    // Taking the change also makes it the known text, which is why the same call on the next line
    // gives nothing.
    EXPECT_EQ(file.readChange(disk.program), std::optional<std::string>("outside"));
    EXPECT_EQ(file.readChange(disk.program), std::nullopt) << "taken once";

    fs::remove(disk.program);
    EXPECT_EQ(file.readChange(disk.program), std::nullopt) << "a file that went is no text";
    EXPECT_TRUE(disk.answeringWindow->sheets.empty());
}

TEST(ProgramFileKnowledge, UndecodableTextsAskOnceUntilAReadableTextEndsTheRun)
{
    ProgramFileOnDisk disk;
    app::ProgramFile file(disk.reader, disk.window);
    // The bytes 0xff, 0xfe and 0xfd never occur in valid UTF-8, so each of these texts is
    // undecodable while still differing from the one before.
    writeText(disk.program, "a = '\xff'");
    file.read(disk.program);
    ASSERT_TRUE(file.problem());
    EXPECT_EQ(file.problem()->kind, app::ProgramFileProblem::Kind::InvalidUtf8);
    EXPECT_EQ(disk.answeringWindow->sheets.size(), 1u);

    writeText(disk.program, "b = '\xfe'");
    // The text is handed over although it cannot be decoded. Only the question is held back,
    // because the problem from the first read still stands.
    ASSERT_TRUE(file.readChange(disk.program));
    EXPECT_EQ(disk.answeringWindow->sheets.size(), 1u) << "the same problem is not asked about again";

    writeText(disk.program, "c = 1");
    ASSERT_TRUE(file.readChange(disk.program));
    // One readable text lifts the problem, so the next bad one starts a new run and brings the
    // second sheet.
    EXPECT_FALSE(file.problem());

    writeText(disk.program, "d = '\xfd'");
    ASSERT_TRUE(file.readChange(disk.program));
    EXPECT_EQ(disk.answeringWindow->sheets.size(), 2u);
}

TEST(ProgramFileKnowledge, AMissingFileIsNoProblemButAFolderInItsPlaceIs)
{
    ProgramFileOnDisk disk;
    app::ProgramFile file(disk.reader, disk.window);
    // A missing file reads as empty text without a problem, as for a program not yet written.
    EXPECT_EQ(file.read(disk.program), "");
    EXPECT_FALSE(file.problem());

    fs::create_directory(disk.program);
    // The text is empty here as well, so only problem() tells a folder in the way from a file that
    // is not there.
    EXPECT_EQ(file.read(disk.program), "");
    ASSERT_TRUE(file.problem());
    EXPECT_EQ(file.problem()->kind, app::ProgramFileProblem::Kind::Unreadable);
    EXPECT_EQ(file.problem()->reason, "it is a folder, not a file");
}

TEST(ProgramFileKnowledge, TheAnswerDecidesAndComesToNobodyOnceTheFileIsGone)
{
    ProgramFileOnDisk disk;
    auto window = std::make_shared<WindowWithOpenSheets>();
    disk.window = window;
    auto file = std::make_unique<app::ProgramFile>(disk.reader, disk.window);
    writeText(disk.program, "\xff");
    file->read(disk.program);
    // This sheet comes from read itself and is never answered. The questions asked below therefore
    // start at index 1.
    ASSERT_EQ(window->openSheets.size(), 1u);

    std::vector<bool> answers;
    file->askToReplace(disk.program, [&](bool replace) { answers.push_back(replace); });
    ASSERT_EQ(window->openSheets.size(), 2u);
    // Keeping answers false and leaves the problem in place, so the next askToReplace has to open
    // another sheet.
    window->openSheets[1](app::ProgramFile::kKeepButton);
    EXPECT_EQ(answers, std::vector<bool> { false });
    EXPECT_TRUE(file->problem()) << "kept: saves still wait";

    file->askToReplace(disk.program, [&](bool replace) { answers.push_back(replace); });
    // Replacing answers true and lifts the problem, so the call after it answers true without a
    // sheet.
    window->openSheets[2](app::ProgramFile::kReplaceButton);
    EXPECT_EQ(answers, (std::vector<bool> { false, true }));
    EXPECT_FALSE(file->problem());
    file->askToReplace(disk.program, [&](bool replace) { answers.push_back(replace); });
    EXPECT_EQ(answers, (std::vector<bool> { false, true, true })) << "no problem: yes at once";

    writeText(disk.program, "\xfe");
    file->readChange(disk.program);
    file->askToReplace(disk.program, [&](bool replace) { answers.push_back(replace); });
    // The index is taken from the end because readChange may have opened a sheet of its own before
    // this question.
    const size_t last = window->openSheets.size() - 1;
    // The file goes while its sheet is still open. Calling the kept completion must then reach
    // neither the file nor the callback, so the answers stay at three.
    file.reset();
    window->openSheets[last](app::ProgramFile::kReplaceButton);
    EXPECT_EQ(answers.size(), 3u);
}

TEST(ProgramFileKnowledge, WithoutAWindowTheFileStays)
{
    ProgramFileOnDisk disk;
    // The slot is emptied before the program file is made, so there is nobody to ask.
    disk.window.reset();
    app::ProgramFile file(disk.reader, disk.window);
    writeText(disk.program, "\xff");
    file.read(disk.program);
    std::optional<bool> answer;
    file.askToReplace(disk.program, [&](bool replace) { answer = replace; });
    // With no one to agree, the answer is no, given within the call, and the problem remains.
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(file.problem());
}

} // namespace
