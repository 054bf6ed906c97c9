#pragma once
// What a token matcher reports: tokens (a kind, where it stands, its text) and how many UTF-16
// units the match covers.

#include "platform/foundation/UString.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

// The raw values are the case positions, 0 to 25.
enum class TokenType : uint8_t {
    Unknown,
    Start,
    End,
    Newline,
    Tab,
    Space,
    Alphanumeric,
    Newlines,
    Tabs,
    Spaces,
    Alphanumerics,
    Comma,
    Dot,
    Colon,
    Equals,
    DoubleQuote,
    SingleQuote,
    ParensOpen,
    ParensClose,
    BlockOpen,
    BlockClose,
    CurlyOpen,
    CurlyClose,
    Character,
    New,
    NewOperator,
};

enum class TokenMatcherDirection : uint8_t {
    Forwards,
    Backwards,
};

struct Token {
    TokenType type { TokenType::Unknown };
    // An index into the matched input. For a flattened token it is where that match started,
    // which for a backward match is the index of its last unit.
    foundation::Utf16Offset location;
    foundation::UString text;

    bool operator==(const Token&) const = default;
};

// A successful match: its tokens in text order (whatever the direction) and the units it covers.
struct TokenMatch {
    std::vector<Token> tokens;
    foundation::Utf16Offset consumed;
};

// No value means no match, an ordinary outcome.
using TokenMatchResult = std::optional<TokenMatch>;

} // namespace engine
