// The reader of a syntax tree handed over as words and strings: any words and strings give either
// no tree or a tree of nodes that each have a type, a location and the children they list, which
// the inference library's tree then reads whole. The input is the strings, one a line, up to an
// empty line, then the words, four bytes each.
#include "FuzzSupport.h"
#include "InferenceWalk.h"
#include "engine/TreeWords.h"
#include "inference/ModelFactory.h"

#include <cstring>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input = fuzz::textOf(data, size);
    engine::TreeWords words;
    for (size_t end = input.find('\n'); end != std::string_view::npos && end != 0; end = input.find('\n')) {
        words.strings.emplace_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    if (!input.empty() && input.front() == '\n')
        input.remove_prefix(1);
    words.words.resize(input.size() / 4);
    if (!words.words.empty())
        std::memcpy(words.words.data(), input.data(), words.words.size() * 4);

    std::optional<foundation::Json> tree = engine::readTreeWords(words, 2);
    if (!tree)
        return 0;
    std::function<void(const foundation::Json&)> node = [&](const foundation::Json& value) {
        if (value.is_array()) {
            for (const foundation::Json& item : value)
                node(item);
            return;
        }
        if (value.is_null())
            return;
        fuzz::check(value.is_object() && value["type"].is_string() && value["location"].is_string() && value["children"].is_array());
        for (const foundation::Json& name : value["children"]) {
            fuzz::check(name.is_string() && value.contains(name.get<std::string>()));
            node(value[name.get<std::string>()]);
        }
    };
    fuzz::check(tree->is_object());
    node(*tree);
    fuzz::readTree(inference::AST::make(std::make_shared<const foundation::Json>(std::move(*tree))));
    return 0;
}
