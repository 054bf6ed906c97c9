// Where web processes paint: the GPU when the machine has one, the CPU on a software renderer,
// and the user's own choice above both.

#include "platform/webkit/PagePainting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DriFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vorlen-dri-XXXXXX";
        m_folder = mkdtemp(name);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    void add(const char* node) { std::ofstream(m_folder / node).put('\0'); }
    fs::path m_folder;
};

TEST_F(DriFolder, OnlyRenderNodesCountAsAGpu)
{
    EXPECT_FALSE(webkit::hasGpuRenderNode(m_folder / "missing"));
    EXPECT_FALSE(webkit::hasGpuRenderNode(m_folder));
    add("card0");
    add("by-path");
    EXPECT_FALSE(webkit::hasGpuRenderNode(m_folder)) << "a display node alone renders nothing off-screen";
    add("renderD128");
    EXPECT_TRUE(webkit::hasGpuRenderNode(m_folder));
}

TEST(PagePainting, TheUsersChoiceStandsThenSoftwareGlAndMissingGpusPaintOnTheCpu)
{
    struct Case {
        const char* userChoice;
        const char* softwareGl;
        bool renderNode;
        bool cpu;
    };
    const Case cases[] = {
        { nullptr, nullptr, true, false },  // a GPU: WebKit's default
        { nullptr, nullptr, false, true },  // no GPU: OpenGL would be software
        { nullptr, "1", true, true },       // software OpenGL forced despite a GPU
        { nullptr, "0", true, false },      // switched off explicitly
        { nullptr, "0", false, true },
        { "0", nullptr, false, false },     // the user wants the GPU path even without one
        { "0", "1", false, false },
        { "1", nullptr, true, true },       // the user wants the CPU path on a GPU machine
        { "", nullptr, true, true },        // set but empty is on, as WebKit reads it
    };
    for (const Case& c : cases)
        EXPECT_EQ(webkit::paintsPagesOnCpu(c.userChoice, c.softwareGl, c.renderNode), c.cpu)
            << "user " << (c.userChoice ? c.userChoice : "(unset)") << ", software GL " << (c.softwareGl ? c.softwareGl : "(unset)")
            << ", render node " << c.renderNode;
}

TEST(PagePainting, ChoosingKeepsAChoiceTheUserMade)
{
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
    webkit::choosePagePainting();
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
    unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");

    webkit::choosePagePainting();
    const char* chosen = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    EXPECT_EQ(chosen != nullptr, webkit::paintsPagesOnCpu(nullptr, std::getenv("LIBGL_ALWAYS_SOFTWARE"), webkit::hasGpuRenderNode()));
    unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

TEST(PagePainting, PagesPaintOnTheCpuWhenTheVariableIsSetAndNotZero)
{
    const char* before = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    const std::string kept = before ? before : "";
    struct Case {
        const char* value;
        bool cpu;
    };
    for (const Case& c : { Case { nullptr, false }, Case { "0", false }, Case { "1", true }, Case { "", true }, Case { "yes", true } }) {
        if (c.value)
            setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.value, 1);
        else
            unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
        EXPECT_EQ(webkit::pagesPaintOnCpu(), c.cpu) << (c.value ? c.value : "(unset)");
    }
    if (before)
        setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", kept.c_str(), 1);
    else
        unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

} // namespace
