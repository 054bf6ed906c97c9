#pragma once
// The text of a text view with its attributes: `foundation::TextStorage` (the characters and the
// edit notification that line models follow) plus runs of attributes over UTF-16 ranges. Replaced
// characters take the attributes of the first character they replace, or of the character before
// an insertion. Attribute-only changes are announced with `EditedAttributes` alone, so observers
// that follow characters ignore them.
//
// Layout managers attached to the storage are told of every processed edit before the
// notification goes out, so layout is current inside every observer.

#include "platform/foundation/TextStorage.h"
#include "platform/graphics/AttributedString.h"

#include <any>
#include <memory>
#include <vector>

namespace appkit {

class LayoutManager;

// The pointer shape over a range of text.
enum class CursorKind { Arrow, IBeam, PointingHand };

// A link value: any object (an action descriptor, a URL). Runs compare links by identity.
using TextLink = std::shared_ptr<const std::any>;
template<typename T>
TextLink makeTextLink(T value) { return std::make_shared<const std::any>(std::move(value)); }
template<typename T>
const T* textLinkValue(const TextLink& link) { return link ? std::any_cast<T>(link.get()) : nullptr; }

struct StorageAttributes {
    std::optional<graphics::Font> font;
    std::optional<graphics::ParagraphStyle> paragraphStyle;
    std::optional<graphics::Color> foregroundColor;
    std::optional<graphics::Color> backgroundColor;
    std::optional<graphics::UnderlineStyle> underlineStyle;
    std::optional<CursorKind> cursor;
    TextLink link;

    // Sets every attribute that `other` has.
    void merge(const StorageAttributes& other);
    bool operator==(const StorageAttributes&) const = default;
};

enum class AttributeName { Font, ParagraphStyle, ForegroundColor, BackgroundColor, UnderlineStyle, Cursor, Link };

class TextStorage : public foundation::TextStorage {
public:
    explicit TextStorage(foundation::UString text = {}, foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter());
    ~TextStorage() override;

    StorageAttributes attributesAt(foundation::Utf16Offset index, foundation::Range* effectiveRange = nullptr) const;
    void setAttributes(const StorageAttributes& attributes, foundation::Range range);
    void addAttributes(const StorageAttributes& attributes, foundation::Range range);
    void removeAttribute(AttributeName name, foundation::Range range);

    // Replaces characters and gives the new ones `attributes`.
    void replaceCharacters(foundation::Range range, foundation::UStringView replacement, const StorageAttributes& attributes);
    using foundation::TextStorage::replaceCharacters;

    struct Run {
        foundation::Range range;
        StorageAttributes attributes;
    };
    // The runs of equal attributes that meet `range`, clipped to it, in order.
    std::vector<Run> runs(foundation::Range range) const;

    // The text and its attributes as an attributed string (links become absent: only text
    // attributes travel).
    graphics::AttributedString attributedSubstring(foundation::Range range) const;

    void addLayoutManager(LayoutManager* manager);
    void removeLayoutManager(LayoutManager* manager);
    const std::vector<LayoutManager*>& layoutManagers() const { return m_layoutManagers; }

protected:
    void processEditing() override;
    void didReplaceCharacters(foundation::Range oldRange, foundation::Utf16Offset replacementLength) override;

private:
    struct Segment {
        int64_t length;
        StorageAttributes attributes;
    };
    // Splits so that a segment starts at `offset`; answers that segment's index.
    size_t splitAt(int64_t offset);
    // Drops empty segments and joins equal neighbours, then checks (debug builds) that the
    // segments cover the text exactly, none empty and no two neighbours alike: a walk over the
    // segments that the joining has made already.
    void coalesce();
    void checkSegments() const;
    template<typename Change>
    void changeRange(foundation::Range range, Change&& change);

    std::vector<Segment> m_segments;
    std::vector<LayoutManager*> m_layoutManagers;
    const StorageAttributes* m_pendingInsertionAttributes = nullptr;
};

} // namespace appkit
