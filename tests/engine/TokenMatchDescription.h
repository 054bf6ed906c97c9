#pragma once
// A matcher's answer as one comparable line, so tables of cases can state what they expect.

#include "engine/TokenMatcher.h"

#include <string>

namespace enginetest {

constexpr auto Forwards = engine::TokenMatcherDirection::Forwards;
constexpr auto Backwards = engine::TokenMatcherDirection::Backwards;

// "type@location:text" for every token, then "/consumed"; "none" for no match.
inline std::string describe(const engine::TokenMatchResult& result)
{
    if (!result)
        return "none";
    std::string out;
    for (const engine::Token& token : result->tokens)
        out += std::to_string(static_cast<int>(token.type)) + "@" + std::to_string(token.location.value) + ":" + foundation::toUtf8(token.text) + " ";
    return out + "/" + std::to_string(result->consumed.value);
}

} // namespace enginetest
