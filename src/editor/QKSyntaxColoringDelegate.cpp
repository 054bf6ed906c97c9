#include "editor/QKSyntaxColoringDelegate.h"

#include "editor/CompiledPatternCache.h"
#include "platform/foundation/StringExtras.h"
#include "platform/graphics/ColorExtras.h"

namespace editor {

using foundation::Range;
using foundation::RegularExpression;
using foundation::UStringView;

namespace {

struct ColouringRule {
    const char* colourKey;
    const char16_t* pattern;
    int matchGroup;
};

// The single-line rules, in the order they are applied. Patterns are written exactly as they
// must run: a quote character inside a pattern is part of it.
constexpr ColouringRule kLineRules[] = {
    { "operator", uR"re([+/*-])re", 0 },
    { "comparator", uR"re(\b(is|isnt|not|and|or)(?=\b))re", 0 },
    { "comparator", uR"re([!=|<>&]{2}|[<>])re", 0 },
    // Hexadecimal digits are lower case only: "0xFF" stays uncoloured.
    { "number", uR"re(\b(\d+(\.\d+)?(e(\+|\-)?\d+)?(f|d)?|0x[\da-f]+)\b)re", 0 },
    { "boolean", uR"re(\b(true|false)\b)re", 0 },
    // An object key with its colon.
    { "key", uR"re([0-9a-zA-Z_]+:)re", 0 },
    // Every at sign too; the name after it keeps the text colour.
    { "keyword",
      uR"re(\b(null|this|new|delete|typeof|in|instanceof|return|throw|break|continue|debugger|yield|if|else|switch|for|while|do|try|catch|finally|class|extends|super|undefined|then|unless|until|loop|of|by|when)(?=\b)|@)re",
      0 },
    // The dot and the name after it.
    { "property", uR"re(\.[a-zA-Z_]{1}[a-zA-Z0-9_]*)re", 0 },
    // The range operators ".." and "...".
    { "comprehension", uR"re([\.]{2,3})re", 0 },
    { "function", uR"re([-|=]>)re", 0 },
    { "constructor", uR"re(\b(new)\s(\w*))re", 0 },
    // A quoted run on one line, shortest match.
    { "string", uR"re(["].*?["]|['].*?['])re", 0 },
    // Only regular expressions whose first character is a caret.
    { "regex", uR"re(/\^.*?/)re", 0 },
    // String interpolations.
    { "format", uR"re(#[{].*?[}])re", 0 },
    // A "#" inside a quoted run or between slashes is taken by the first two alternatives, whose
    // group 3 takes no part, so it is not coloured as a comment.
    { "comment", uR"re((["'].*#.*["'])|(\/.*#.*\/)|(#.*))re", 3 },
};

constexpr const ColouringRule& kFormatRule = kLineRules[13];

// A block string runs from three quotes to the next three quotes, or to the end of the text.
constexpr const char16_t* kBlockStringPattern = uR"re((["']{3}.*?["']{3})|(["']{3}.*))re";
// A block comment runs from a line starting with "###" to the next "###" and the rest of its line.
constexpr const char16_t* kBlockCommentPattern = uR"re(^###.*?###[^\n]*$)re";

bool contains(UStringView text, UStringView needle) { return text.find(needle) != UStringView::npos; }

} // namespace

const std::map<std::string, SyntaxTextAttributes>& QKSyntaxColoringDelegate::syntaxColors()
{
    static const std::map<std::string, SyntaxTextAttributes> colors = [] {
        const std::pair<const char*, const char*> hexColors[] = {
            { "comment", "626262" }, { "string", "9EE556" }, { "regex", "9EE556" }, { "format", "C1F888" },
            { "number", "AF8EFF" }, { "keyword", "FFC22C" }, { "boolean", "FFC22C" }, { "constructor", "FFC22C" },
            { "key", "FFFFFF" }, { "property", "6CC4EE" }, { "comprehension", "F95FAA" }, { "function", "F95FAA" },
            { "comparator", "F95FAA" }, { "operator", "F95FAA" },
        };
        std::map<std::string, SyntaxTextAttributes> made;
        for (const auto& [key, hex] : hexColors)
            made.emplace(key, SyntaxTextAttributes { graphics::colorWithHexColorString(std::string_view(hex)) });
        return made;
    }();
    return colors;
}

void QKSyntaxColoringDelegate::textView(SyntaxColouringTarget& textView, Range range)
{
    const UStringView text = textView.syntaxColouringText();
    const Range recoloured = foundation::safeRange(text, range);
    const Range wholeText = foundation::range(text);
    const auto& colors = syntaxColors();

    textView.removeTemporaryForegroundColor(recoloured);
    for (const ColouringRule& rule : kLineRules)
        setTextAttributes(colors.at(rule.colourKey), rule.pattern, rule.matchGroup, RegularExpression::None, recoloured, textView);

    const UStringView shown = text.substr(static_cast<size_t>(recoloured.location.value), static_cast<size_t>(recoloured.length.value));
    if (contains(shown, u"'''") || contains(shown, u"\"\"\"")) {
        setTextAttributes(colors.at("string"), kBlockStringPattern, 0, RegularExpression::DotMatchesLineSeparators, wholeText, textView);
        // Interpolations inside a block string are shown as such again.
        setTextAttributes(colors.at(kFormatRule.colourKey), kFormatRule.pattern, kFormatRule.matchGroup, RegularExpression::None,
                          recoloured, textView);
    }
    if (contains(shown, u"###"))
        setTextAttributes(colors.at("comment"), kBlockCommentPattern, 0,
                          RegularExpression::DotMatchesLineSeparators | RegularExpression::AnchorsMatchLines, wholeText, textView);
}

void QKSyntaxColoringDelegate::setTextAttributes(const SyntaxTextAttributes& attributes, UStringView regex, int matchGroup,
                                                 uint32_t options, Range range, SyntaxColouringTarget& textView)
{
    const RegularExpression* expression = compiledPattern(regex, options);
    if (!expression || matchGroup < 0)
        return;
    const UStringView text = textView.syntaxColouringText();
    for (const foundation::RegexMatch& match : expression->matches(text, range)) {
        if (static_cast<size_t>(matchGroup) >= match.ranges.size())
            continue;
        const Range group = match.ranges[static_cast<size_t>(matchGroup)];
        if (group.isNotFound() || group.length.value == 0)
            continue;
        textView.setTemporaryForegroundColor(attributes.foregroundColor, group);
    }
}

} // namespace editor
