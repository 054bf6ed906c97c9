#pragma once
// Inputs the inference tests build by hand: a tree from its JSON text, a location from its
// "line:column-line:column" text, and a corpus file's bytes.

#include "engine/Location.h"
#include "inference/AST.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace inferencetest {

inline std::shared_ptr<inference::AST> tree(const char* text)
{
    return inference::AST::make(std::make_shared<const foundation::Json>(foundation::Json::parse(text)));
}

inline engine::Location at(const char* text) { return engine::Location(text); }

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace inferencetest
