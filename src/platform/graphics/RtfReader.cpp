/*
 * Turns RTF markup into an attributed string in one pass over the bytes. Braces push and pop a
 * copy of the formatting state, control words change the top state, and whatever produces
 * characters goes through text(), which sends them to the colour table, to a field's instruction
 * or to the styled pieces. Colours and field instructions are kept outside the state stack, so
 * they outlast the groups that defined them, and they must be read before the text that uses them.
 * When the input ends, the pieces are joined and their attributes applied by UTF-16 range.
 */
#include "platform/graphics/RtfReader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace graphics {

namespace {

// The formatting in force inside one group. A nested group starts with a copy of its parent's
// state, so a change made inside it ends with the closing brace.
struct State {
    bool bold = false;
    bool italic = false;
    // 24 half points are the 12-point size used until \fs sets another; \plain returns to it.
    double halfPoints = 24;
    int colorIndex = 0;
    bool skip = false;          // an ignorable destination: nothing of it is shown
    bool colorTable = false;    // inside \colortbl
    bool fieldInstruction = false;
    bool fieldResult = false;
    size_t field = 0;           // which field (1-based) this group belongs to, 0 for none
};

struct Piece {
    std::string utf8;
    TextAttributes attributes;
};

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::optional<AttributedString> read()
    {
        // Only the opening signature is checked. The loop then reads \rtf1 like other control
        // words, and controlWord ignores it as unknown.
        if (m_text.substr(0, 5) != "{\\rtf")
            return std::nullopt;
        // This base state lies below the first group's and is never popped, so state() has
        // something to return even after surplus closing braces.
        m_states.push_back(State {});
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c == '{') {
                ++m_position;
                m_states.push_back(m_states.back());
            } else if (c == '}') {
                ++m_position;
                if (m_states.size() > 1)
                    m_states.pop_back();
            } else if (c == '\\') {
                readControl();
            } else if (c == '\r' || c == '\n') {
                ++m_position;
            } else {
                ++m_position;
                text(std::string(1, c));
            }
        }
        return build();
    }

private:
    State& state() { return m_states.back(); }

    void readControl()
    {
        ++m_position; // the backslash
        if (m_position >= m_text.size())
            return;
        char c = m_text[m_position];
        // A backslash before a non-letter is a one-character control symbol; of these only \'
        // reads further, taking two hex digits.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_position;
            switch (c) {
            case '\\': case '{': case '}': text(std::string(1, c)); break;
            case '~': text("\u00A0"); break;
            case '\n': case '\r': text("\n"); break; // a backslash before a line end is \par
            // This hides the rest of the group, yet {\*\fldinst ...} is still collected, because
            // text() lets field instructions past the skip flag.
            case '*': state().skip = true; break;
            case '\'': {
                if (m_position + 2 <= m_text.size()) {
                    unsigned value = std::stoul(std::string(m_text.substr(m_position, 2)), nullptr, 16);
                    m_position += 2;
                    text(latin1(value));
                }
                break;
            }
            default: break;
            }
            return;
        }
        size_t start = m_position;
        while (m_position < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[m_position])))
            ++m_position;
        // For \fs28 the word is "fs" and the parameter 28. A bare \b leaves hasParameter false,
        // which is how controlWord tells it from \b0.
        std::string word(m_text.substr(start, m_position - start));
        bool hasParameter = false;
        long parameter = 0;
        size_t numberStart = m_position;
        if (m_position < m_text.size() && (m_text[m_position] == '-' || std::isdigit(static_cast<unsigned char>(m_text[m_position])))) {
            ++m_position;
            while (m_position < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_position])))
                ++m_position;
            parameter = std::stol(std::string(m_text.substr(numberStart, m_position - numberStart)));
            hasParameter = true;
        }
        if (m_position < m_text.size() && m_text[m_position] == ' ')
            ++m_position; // the delimiter belongs to the control word
        controlWord(word, hasParameter, parameter);
    }

    void controlWord(const std::string& word, bool hasParameter, long parameter)
    {
        State& s = state();
        if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "expandedcolortbl"
            || word == "listtable" || word == "listoverridetable")
            s.skip = true;
        else if (word == "colortbl") {
            s.colorTable = true;
            m_colors.push_back(std::nullopt); // entry 0: the default colour
            m_pendingColor = Color::black();
            m_colorStarted = false;
        } else if (s.colorTable && (word == "red" || word == "green" || word == "blue")) {
            double value = std::clamp(double(parameter), 0.0, 255.0) / 255.0;
            // The first component of an entry starts it from black, so components that are not
            // given stay 0.
            if (!m_colorStarted)
                m_pendingColor = Color::black();
            m_colorStarted = true;
            if (word == "red") m_pendingColor.red = value;
            if (word == "green") m_pendingColor.green = value;
            if (word == "blue") m_pendingColor.blue = value;
        } else if (word == "field") {
            m_fields.emplace_back();
            // The nested \fldinst and \fldrslt groups inherit this number, which ties a result to
            // its own instruction.
            s.field = m_fields.size();
        } else if (word == "fldinst")
            s.fieldInstruction = true;
        else if (word == "fldrslt")
            s.fieldResult = true;
        else if (word == "b")
            s.bold = !hasParameter || parameter != 0;
        else if (word == "i")
            s.italic = !hasParameter || parameter != 0;
        else if (word == "fs" && hasParameter && parameter > 0)
            s.halfPoints = double(parameter);
        else if (word == "cf" && hasParameter)
            s.colorIndex = int(parameter);
        else if (word == "plain") {
            s.bold = s.italic = false;
            s.halfPoints = 24;
            s.colorIndex = 0;
        } else if (word == "par" || word == "line")
            text("\n");
        else if (word == "tab")
            text("\t");
        else if (word == "u" && hasParameter) {
            // Codes above 32767 are written as negative 16-bit numbers: -3913 + 65536 = 61623,
            // which is U+F0B7.
            long code = parameter < 0 ? parameter + 65536 : parameter;
            text(codePoint(static_cast<unsigned>(code)));
            // The replacement character for readers without Unicode follows: skip it.
            if (m_position < m_text.size() && m_text[m_position] == '?')
                ++m_position;
        }
    }

    void text(const std::string& utf8)
    {
        State& s = state();
        if (s.colorTable) {
            // In {\colortbl;\red255\green0\blue0;} the first semicolon adds nothing, as entry 0 is
            // already there, and the second stores red as entry 1, the one \cf1 picks. A later
            // entry without components is stored empty, so that the indices after it still match.
            if (utf8 == ";") {
                if (m_colorStarted)
                    m_colors.push_back(m_pendingColor);
                else if (m_colors.size() > 1)
                    m_colors.push_back(std::nullopt);
                m_colorStarted = false;
            }
            return;
        }
        if (s.skip && !s.fieldInstruction)
            return;
        if (s.fieldInstruction) {
            if (s.field > 0)
                m_fields[s.field - 1] += utf8;
            return;
        }
        TextAttributes attributes;
        const char* face = s.bold ? (s.italic ? "HelveticaNeue-BoldItalic" : "HelveticaNeue-Bold") : (s.italic ? "HelveticaNeue-Italic" : "HelveticaNeue");
        // \fs counts half points, so \fs28 asks for a 14-point font.
        attributes.font = Font::named(face, s.halfPoints / 2);
        // Index 0, an index beyond the table and an empty entry all end in black.
        if (s.colorIndex > 0 && size_t(s.colorIndex) < m_colors.size() && m_colors[size_t(s.colorIndex)])
            attributes.foregroundColor = m_colors[size_t(s.colorIndex)];
        else
            attributes.foregroundColor = Color::black();
        // The instruction must be complete by now, so \fldinst has to precede \fldrslt. Without a
        // quoted address the text is kept but gets no link.
        if (s.fieldResult && s.field > 0)
            if (auto link = hyperlink(m_fields[s.field - 1]))
                attributes.link = link;
        // Text arrives in fragments, usually a single character, so neighbours with equal
        // attributes are merged; otherwise nearly every character would become a piece of its own.
        if (!m_pieces.empty() && m_pieces.back().attributes == attributes)
            m_pieces.back().utf8 += utf8;
        else
            m_pieces.push_back({ utf8, attributes });
    }

    // The address of a HYPERLINK field instruction: HYPERLINK "address".
    static std::optional<std::string> hyperlink(const std::string& instruction)
    {
        // In HYPERLINK "a" the quotes are found at 10 and 12, so one character is taken from 11.
        size_t keyword = instruction.find("HYPERLINK");
        if (keyword == std::string::npos)
            return std::nullopt;
        size_t open = instruction.find('"', keyword);
        if (open == std::string::npos)
            return std::nullopt;
        size_t close = instruction.find('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        std::string address = instruction.substr(open + 1, close - open - 1);
        if (address.empty())
            return std::nullopt;
        return address;
    }

    static std::string latin1(unsigned value) { return codePoint(value); }

    static std::string codePoint(unsigned code)
    {
        if (code == 0 || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            code = 0xFFFD;
        std::string out;
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            // For 0xE9, written \'e9, the upper bits give 0xC3 and the lower six give 0xA9.
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        return out;
    }

    AttributedString build() const
    {
        std::string all;
        for (const auto& piece : m_pieces)
            all += piece.utf8;
        AttributedString result = AttributedString::fromUtf8(all);
        // Ranges count UTF-16 units, not bytes: a piece holding only U+00E9 is two bytes long but
        // moves the offset by one.
        foundation::Utf16Offset offset(0);
        for (const auto& piece : m_pieces) {
            foundation::Utf16Offset length = foundation::length(foundation::fromUtf8(piece.utf8));
            result.setAttributes(piece.attributes, { offset, length });
            offset = offset + length;
        }
        return result;
    }

    std::string_view m_text;
    size_t m_position = 0;
    std::vector<State> m_states;
    std::vector<std::optional<Color>> m_colors;
    Color m_pendingColor = Color::black();
    bool m_colorStarted = false;
    std::vector<std::string> m_fields;
    std::vector<Piece> m_pieces;
};

} // namespace

std::optional<AttributedString> attributedStringFromRTF(std::string_view rtf)
{
    return Reader(rtf).read();
}

std::optional<AttributedString> attributedStringFromRTFFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::stringstream buffer;
    buffer << stream.rdbuf();
    // The reader keeps only a view of the text; this temporary string lives until the call
    // returns, which is long enough.
    return attributedStringFromRTF(buffer.str());
}

} // namespace graphics
