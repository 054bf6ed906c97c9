// "QKAutocompleteInfo.json" describes every type and member id completion can offer for the
// runtime's types.

#include "CompletionSupport.h"
#include "completion/WordListFile.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

TEST(AutocompleteInfoTest, EveryOfferedMemberOfTheRuntimeTypesIsDescribed)
{
    completiontest::Pipeline pipeline;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return pipeline.transpiler->globals() != nullptr; }, dispatch::Seconds(30)));
    auto path = foundation::Bundle::main().pathForResource("QKAutocompleteInfo", "json");
    ASSERT_TRUE(path);
    auto text = completion::readFileText(*path);
    ASSERT_TRUE(text);
    foundation::Json info = foundation::Json::parse(*text, nullptr, false);
    ASSERT_TRUE(info.is_object());

    auto globals = inference::globalsOf(pipeline.transpiler->globals());
    ASSERT_TRUE(globals);
    int checked = 0;
    for (const auto& [key, type] : *globals) {
        auto object = inference::as<inference::TObject>(type);
        if (!object)
            continue;
        if (object->name_())
            EXPECT_TRUE(info.contains(object->name())) << object->name();
        for (const auto& [member, memberType] : object->members()) {
            const std::string id = object->name() + "." + member;
            ASSERT_TRUE(info.contains(id)) << id;
            EXPECT_FALSE(info.at(id).get<std::string>().empty()) << id;
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
    EXPECT_TRUE(info.contains("layer.opacity"));
    EXPECT_TRUE(info.contains("Screen.width"));
    EXPECT_TRUE(info.contains("Layer.select"));
}
