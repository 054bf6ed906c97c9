// "QKAutocompleteInfo.json" describes every type and member id completion can offer for the
// runtime's types, and the documentation page has a place for every one that links there.

#include "CompletionSupport.h"
#include "completion/WordListFile.h"
#include "editor/QKAnchorLinkHelper.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

namespace {

// The description of a dotted id, found as the pop-up finds it: one object per component, the text
// under "description" of the last one. Empty when a step is missing.
std::string describedAs(const foundation::Json& info, const std::string& id)
{
    // The walk moves a pointer through the tree, so no subtree is copied.
    const foundation::Json* node = &info;
    size_t start = 0;
    while (true) {
        // For "Layer.select" the first round finds the dot at 5 and takes "Layer"; the next starts
        // at 6, finds no dot and takes "select" as the last component.
        size_t dot = id.find('.', start);
        std::string part = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The key is tested first because at() throws on a missing one; this way a gap shows up as
        // a failed check that names the id.
        if (!node->is_object() || !node->contains(part))
            return {};
        node = &node->at(part);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // get<std::string>() throws on a value of another type, so a description that is not a string
    // counts as none.
    if (!node->is_object() || !node->contains("description") || !node->at("description").is_string())
        return {};
    return node->at("description").get<std::string>();
}

} // namespace

TEST(AutocompleteInfoTest, EveryOfferedMemberOfTheRuntimeTypesIsDescribed)
{
    completiontest::Pipeline pipeline;
    // The globals arrive only while the main loop runs. The ASSERT ends the test after 60 seconds
    // without them, before anything below uses them.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return pipeline.transpiler->globals() != nullptr; }, dispatch::Seconds(60)));
    auto path = foundation::Bundle::main().pathForResource("QKAutocompleteInfo", "json");
    ASSERT_TRUE(path);
    auto text = completion::readFileText(*path);
    ASSERT_TRUE(text);
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // object and fails the next line.
    foundation::Json info = foundation::Json::parse(*text, nullptr, false);
    ASSERT_TRUE(info.is_object());

    auto globals = inference::globalsOf(pipeline.transpiler->globals());
    ASSERT_TRUE(globals);
    int checked = 0;
    for (const auto& [key, type] : *globals) {
        auto object = inference::as<inference::TObject>(type);
        if (!object)
            continue;
        // Only an object with a name_() needs a description of its own; the member loop below runs
        // for unnamed ones too.
        if (object->name_()) {
            EXPECT_FALSE(describedAs(info, object->name()).empty()) << object->name();
        }
        for (const auto& [member, memberType] : object->members()) {
            const std::string id = object->name() + "." + member;
            ASSERT_FALSE(describedAs(info, id).empty()) << id;
            ++checked;
        }
    }
    // Without this floor the test would pass with nothing compared if the globals held no objects.
    EXPECT_GT(checked, 300);
    // These ids are looked up whatever the globals hold. The star is no wildcard here but a
    // literal key under "ImportedLayers".
    for (const char* id : { "layer.opacity", "Screen.width", "Layer.select", "ImportedLayers.*" })
        EXPECT_FALSE(describedAs(info, id).empty()) << id;
}

TEST(AutocompleteInfoTest, EveryLinkedMemberHasItsPlaceInTheDocumentationPage)
{
    completiontest::Pipeline pipeline;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return pipeline.transpiler->globals() != nullptr; }, dispatch::Seconds(60)));
    auto page = foundation::Bundle::main().pathForResource("native", "html", "VorlenDocs");
    ASSERT_TRUE(page);
    auto html = completion::readFileText(*page);
    ASSERT_TRUE(html);
    auto globals = inference::globalsOf(pipeline.transpiler->globals());
    ASSERT_TRUE(globals);
    int linked = 0;
    // An id without an anchor is skipped, not failed; only ids that have one are counted and
    // searched for.
    auto check = [&](const std::string& id) {
        std::optional<std::string> anchor = editor::QKAnchorLinkHelper::anchorFor(id);
        if (!anchor)
            return;
        ++linked;
        // The closing quote makes the whole attribute value match, so an anchor "layer.x" is not
        // satisfied by id="layer.xyz".
        EXPECT_NE(html->find("id=\"" + *anchor + "\""), std::string::npos) << id << " links to " << *anchor;
    };
    for (const auto& [key, type] : *globals) {
        auto object = inference::as<inference::TObject>(type);
        if (!object)
            continue;
        // Completion links a constructor by its name and everything else by a member id.
        if (auto function = inference::as<inference::TFunc>(type); function && function->isCTOR())
            check(object->name());
        for (const auto& [member, memberType] : object->members())
            check(object->name() + "." + member);
    }
    // Since check passes over ids without an anchor, a helper that returned none at all would go
    // unnoticed but for this count.
    EXPECT_GT(linked, 150);
    EXPECT_EQ(editor::QKAnchorLinkHelper::anchorFor("Layer.select"), std::optional<std::string>("layer.select"));
}
