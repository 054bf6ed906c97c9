#include "engine/LineMapFromV3.h"
#include "platform/foundation/Base64Digits.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

namespace {

using foundation::Json;

// Reads one base64 VLQ number at `at` and moves past it; none when the text is not one, or the
// number does not fit 32 bits as the format requires.
std::optional<int64_t> readVlq(std::string_view text, size_t& at)
{
    int64_t value = 0;
    int shift = 0;
    for (;;) {
        if (at >= text.size() || shift > 30)
            return std::nullopt;
        const int digit = foundation::base64DigitValue(text[at++]);
        if (digit < 0)
            return std::nullopt;
        value |= static_cast<int64_t>(digit & 31) << shift;
        shift += 5;
        if (!(digit & 32))
            break;
    }
    // The lowest bit carries the sign.
    return (value & 1) ? -(value >> 1) : (value >> 1);
}

// A number as JSON reading would give it: unsigned when it is not negative.
Json number(int64_t value) { return value >= 0 ? Json(static_cast<uint64_t>(value)) : Json(value); }

// Generated lines are never this long; a map that says so is broken, and its columns would ask for
// arrays of that size.
constexpr int64_t kLongestLine = 1 << 24;

struct Segment {
    int64_t column;
    int64_t sourceLine;
    int64_t sourceColumn;
};

// The segments of every generated line; none when the mappings are malformed.
std::optional<std::vector<std::vector<Segment>>> decodeMappings(std::string_view mappings)
{
    std::vector<std::vector<Segment>> lines(1);
    // The source fields count from the previous segment of the whole map, the generated column
    // from the previous segment of the same line. The source index (the compiler writes one
    // source) and the name index (it writes none) are not kept.
    int64_t sourceLine = 0, sourceColumn = 0;
    int64_t column = 0;
    size_t at = 0;
    while (at < mappings.size()) {
        const char c = mappings[at];
        if (c == ';') {
            lines.emplace_back();
            column = 0;
            ++at;
            continue;
        }
        if (c == ',') {
            ++at;
            continue;
        }
        int64_t fields[5];
        int count = 0;
        while (at < mappings.size() && mappings[at] != ',' && mappings[at] != ';') {
            if (count == 5)
                return std::nullopt;
            std::optional<int64_t> field = readVlq(mappings, at);
            if (!field)
                return std::nullopt;
            fields[count++] = *field;
        }
        if (count != 1 && count != 4 && count != 5)
            return std::nullopt;
        column += fields[0];
        if (column < 0 || column > kLongestLine)
            return std::nullopt;
        // A segment with the generated column alone maps that column to no source.
        if (count == 1)
            continue;
        sourceLine += fields[2];
        sourceColumn += fields[3];
        if (sourceLine < 0 || sourceColumn < 0)
            return std::nullopt;
        lines.back().push_back({ column, sourceLine, sourceColumn });
    }
    return lines;
}

} // namespace

Json lineMapFromV3SourceMap(std::string_view v3Text)
{
    Json map = { { "lines", Json::array() } };
    std::optional<Json> v3 = foundation::parseJson(v3Text);
    const Json* mappings = v3 ? foundation::member(*v3, "mappings") : nullptr;
    if (!mappings || !mappings->is_string())
        return map;
    std::optional<std::vector<std::vector<Segment>>> lines = decodeMappings(mappings->get_ref<const std::string&>());
    if (!lines)
        return map;
    // Lines after the last mapped one are left out, as the compiler's own map has none.
    while (!lines->empty() && lines->back().empty())
        lines->pop_back();
    Json& out = map["lines"];
    for (const std::vector<Segment>& segments : *lines) {
        if (segments.empty()) {
            out.push_back(nullptr);
            continue;
        }
        Json columns = Json::array();
        for (const Segment& segment : segments) {
            // A later segment for the same column replaces the earlier one; columns between
            // mapped ones are null.
            const size_t index = static_cast<size_t>(segment.column);
            while (columns.size() <= index)
                columns.push_back(nullptr);
            columns[index] = { { "sourceLine", number(segment.sourceLine) }, { "sourceColumn", number(segment.sourceColumn) } };
        }
        out.push_back({ { "columns", std::move(columns) } });
    }
    return map;
}

} // namespace engine
