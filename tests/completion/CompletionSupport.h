#pragma once
// Shared pieces of the completion tests: a real compile pipeline, an editor pane stand-in with a
// live line model and a selection, and a throw-away project folder.

#include "completion/AutocompleteDelegate.h"
#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/UString.h"
#include "support/TranspilePipeline.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace completiontest {

using Pipeline = testsupport::TranspilePipeline;

// The editor pane as the completion delegate sees it.
class FakePane final : public completion::AutocompletePane {
public:
    FakePane(std::shared_ptr<engine::CodeTranspiler> transpiler, std::optional<std::filesystem::path> project)
        : m_transpiler(std::move(transpiler))
        , m_project(std::move(project))
    {
    }

    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return m_transpiler; }
    std::shared_ptr<engine::CodeLines> lines() const override { return m_lines; }
    foundation::Range selectedRange() const override { return m_selection; }
    std::optional<std::filesystem::path> projectPath() const override { return m_project; }

    // Sets the text; a "|" in it marks the cursor (else the cursor goes to the end).
    void setText(std::string text)
    {
        size_t bar = text.find('|');
        if (bar != std::string::npos)
            text.erase(bar, 1);
        else
            bar = text.size();
        m_lines->reset(foundation::fromUtf8(text));
        m_selection = { foundation::length(foundation::fromUtf8(text.substr(0, bar))), foundation::Utf16Offset(0) };
    }
    void setSelection(foundation::Range selection) { m_selection = selection; }

private:
    std::shared_ptr<engine::CodeTranspiler> m_transpiler;
    std::optional<std::filesystem::path> m_project;
    std::shared_ptr<engine::CodeLines> m_lines = std::make_shared<engine::CodeLines>(foundation::UString());
    foundation::Range m_selection { foundation::Utf16Offset(0), foundation::Utf16Offset(0) };
};

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("vorlen-completion-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

    void write(const std::filesystem::path& relative, const std::string& contents) const
    {
        std::filesystem::create_directories((m_path / relative).parent_path());
        std::ofstream(m_path / relative, std::ios::binary) << contents;
    }

private:
    std::filesystem::path m_path;
};

} // namespace completiontest
