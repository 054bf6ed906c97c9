#include "engine/TreeWords.h"

#include "platform/foundation/UnicodeText.h"

#include <charconv>

namespace engine {

namespace {

// The markers of the layout; everything else at a value's place is a node's type string.
constexpr int32_t kNull = -1;
constexpr int32_t kArray = -2;
constexpr int32_t kLocationText = -2;
constexpr int32_t kDataNone = -1;
constexpr int32_t kDataString = -2;
constexpr int32_t kDataTyping = -3;
constexpr int32_t kDataJson = -4;

// A child under one of the names the node's own members have would be written over by them (or
// write over them), and the node would list a child it does not hold: the compiler names no child so.
bool isMemberName(const std::string& name)
{
    return name == "type" || name == "location" || name == "data" || name == "typeHash" || name == "children";
}

class Reader {
public:
    explicit Reader(const TreeWords& tree) : m_words(tree.words), m_strings(tree.strings) {}

    bool value(foundation::Json& out, size_t depth)
    {
        int32_t word;
        if (!next(word))
            return false;
        if (word == kNull) {
            out = nullptr;
            return true;
        }
        if (depth > foundation::kJsonNestingLimit)
            return false;
        if (word == kArray)
            return array(out, depth);
        const std::string* type = string(word);
        return type && node(out, *type, depth);
    }

    bool atEnd() const { return m_at == m_words.size(); }

private:
    bool next(int32_t& word)
    {
        if (m_at >= m_words.size())
            return false;
        word = m_words[m_at++];
        return true;
    }

    const std::string* string(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= m_strings.size())
            return nullptr;
        return &m_strings[static_cast<size_t>(index)];
    }

    bool nextString(const std::string*& text)
    {
        int32_t index;
        return next(index) && (text = string(index));
    }

    // A count of items still to come: never more than the words left, so that a broken count
    // cannot make the reader reserve without bound.
    bool count(size_t& n)
    {
        int32_t word;
        if (!next(word) || word < 0 || static_cast<size_t>(word) > m_words.size() - m_at)
            return false;
        n = static_cast<size_t>(word);
        return true;
    }

    bool array(foundation::Json& out, size_t depth)
    {
        size_t n;
        if (!count(n))
            return false;
        out = foundation::Json::array();
        auto& items = out.get_ref<foundation::Json::array_t&>();
        items.resize(n);
        for (foundation::Json& item : items) {
            if (!value(item, depth + 1))
                return false;
        }
        return true;
    }

    bool location(std::string& text)
    {
        int32_t word[4];
        for (int32_t& w : word) {
            if (!next(w))
                return false;
        }
        if (word[0] == kLocationText) {
            const std::string* written = string(word[1]);
            if (!written)
                return false;
            text = *written;
            return true;
        }
        if (word[0] < 0 || word[1] < 0 || word[2] < 0 || word[3] < 0)
            return false;
        // "firstLine:firstColumn-lastLine:lastColumn", written in place: one string per node instead
        // of the seven a concatenation of numbers' texts makes.
        char buffer[4 * 11 + 3];
        char* end = buffer;
        const char separators[] = { ':', '-', ':' };
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                *end++ = separators[i - 1];
            end = std::to_chars(end, buffer + sizeof buffer, word[i]).ptr;
        }
        text.assign(buffer, end);
        return true;
    }

    bool data(foundation::Json& node)
    {
        int32_t kind;
        if (!next(kind))
            return false;
        const std::string* text = nullptr;
        switch (kind) {
        case kDataNone:
            return true;
        case kDataString:
            if (!nextString(text))
                return false;
            node["data"] = *text;
            return true;
        case kDataJson: {
            if (!nextString(text))
                return false;
            std::optional<foundation::Json> value = foundation::parseJson(*text);
            if (!value)
                return false;
            node["data"] = std::move(*value);
            return true;
        }
        case kDataTyping: {
            foundation::Json typing = foundation::Json::object();
            int32_t length;
            if (!next(length) || length < -1 || (length >= 0 && static_cast<size_t>(length) > m_words.size() - m_at))
                return false;
            if (length >= 0) {
                foundation::Json path = foundation::Json::array();
                auto& keys = path.get_ref<foundation::Json::array_t&>();
                keys.reserve(static_cast<size_t>(length));
                for (int32_t i = 0; i < length; ++i) {
                    if (!nextString(text))
                        return false;
                    keys.emplace_back(*text);
                }
                typing["typePath"] = std::move(path);
            }
            int32_t expected;
            if (!next(expected))
                return false;
            if (expected != -1) {
                if (!(text = string(expected)))
                    return false;
                typing["expectedType"] = *text;
            }
            node["data"] = std::move(typing);
            return true;
        }
        default:
            return false;
        }
    }

    bool node(foundation::Json& out, const std::string& type, size_t depth)
    {
        out = foundation::Json::object();
        out["type"] = type;
        std::string where;
        if (!location(where) || !data(out))
            return false;
        int32_t typeHash;
        if (!next(typeHash))
            return false;
        if (typeHash != -1) {
            const std::string* hash = string(typeHash);
            if (!hash)
                return false;
            out["typeHash"] = *hash;
        }
        size_t n;
        if (!count(n))
            return false;
        // Readers descend into the first child that contains a position, and an array spans its
        // whole owner: the children that are arrays are listed after the others.
        foundation::Json children = foundation::Json::array();
        children.get_ref<foundation::Json::array_t&>().reserve(n);
        std::vector<const std::string*> arrayChildren;
        for (size_t i = 0; i < n; ++i) {
            const std::string* name;
            if (!nextString(name) || isMemberName(*name) || m_at >= m_words.size())
                return false;
            const bool isArray = m_words[m_at] == kArray;
            if (!value(out[*name], depth + 1))
                return false;
            if (isArray)
                arrayChildren.push_back(name);
            else
                children.push_back(*name);
        }
        for (const std::string* name : arrayChildren)
            children.push_back(*name);
        out["children"] = std::move(children);
        out["location"] = std::move(where);
        return true;
    }

    const std::vector<int32_t>& m_words;
    const std::vector<std::string>& m_strings;
    size_t m_at = 0;
};

} // namespace

std::optional<foundation::Json> readTreeWords(const TreeWords& tree, size_t rootDepth)
{
    // A string V8 wrote with a lone surrogate (in its three-byte form) is no UTF-8 that a JSON value
    // may hold: it could not be written out again. Such a tree is refused, as its JSON text was.
    for (const std::string& text : tree.strings) {
        if (!foundation::isValidUtf8(text))
            return std::nullopt;
    }
    Reader reader(tree);
    foundation::Json root;
    if (tree.empty() || tree.words.front() < 0 || !reader.value(root, rootDepth) || !reader.atEnd())
        return std::nullopt;
    return root;
}

} // namespace engine
