#pragma once
// A colouring target over a plain string: one optional colour per UTF-16 unit, as a layout
// manager's temporary foreground colour would hold them, read back as runs of one colour.

#include "editor/SyntaxColouringTarget.h"

#include <optional>
#include <string>
#include <vector>

namespace editor::testing {

// A run of units drawn in one temporary colour: its text (UTF-8) and the colour as "RRGGBB".
struct ColouredSpan {
    std::string text;
    std::string hex;
    bool operator==(const ColouredSpan&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ColouredSpan& span)
    {
        return out << "\"" << span.text << "\":" << span.hex;
    }
};

class RecordingColouringTarget : public SyntaxColouringTarget {
public:
    explicit RecordingColouringTarget(foundation::UString text) : m_text(std::move(text)), m_colours(m_text.size()) {}

    foundation::UStringView syntaxColouringText() const override { return m_text; }
    void removeTemporaryForegroundColor(foundation::Range range) override { fill(range, std::nullopt); }
    void setTemporaryForegroundColor(const graphics::Color& color, foundation::Range range) override { fill(range, color); }

    // The colour of one unit as "RRGGBB", none when it is uncoloured.
    std::optional<std::string> hexAt(size_t unit) const
    {
        if (!m_colours.at(unit))
            return std::nullopt;
        return m_colours[unit]->hexString();
    }

    // Maximal runs of one colour, in text order; uncoloured text is left out.
    std::vector<ColouredSpan> spans() const
    {
        std::vector<ColouredSpan> found;
        size_t i = 0;
        while (i < m_text.size()) {
            if (!m_colours[i]) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < m_text.size() && m_colours[end] == m_colours[i])
                ++end;
            found.push_back({ foundation::toUtf8(foundation::UStringView(m_text).substr(i, end - i)), m_colours[i]->hexString() });
            i = end;
        }
        return found;
    }

private:
    void fill(foundation::Range range, std::optional<graphics::Color> colour)
    {
        // A range outside the text is a fault of the caller: the test sees it as a failure.
        if (range.location.value < 0 || range.end().value > static_cast<int64_t>(m_text.size()) || range.length.value < 0)
            throw std::out_of_range("colour range outside the text");
        for (int64_t i = range.location.value; i < range.end().value; ++i)
            m_colours[static_cast<size_t>(i)] = colour;
    }

    foundation::UString m_text;
    std::vector<std::optional<graphics::Color>> m_colours;
};

} // namespace editor::testing
