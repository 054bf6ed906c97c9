#pragma once
// Shared set-up of the text-system tests: a monospaced 12-point font on lines exactly 16 points
// high with 4 points of spacing (20 points a line), and short range and offset helpers.

#include "platform/appkit/LayoutManager.h"
#include "platform/appkit/TextStorage.h"

namespace texttest {

inline foundation::Range R(int64_t location, int64_t length) { return { foundation::Utf16Offset(location), foundation::Utf16Offset(length) }; }
inline foundation::Utf16Offset U(int64_t offset) { return foundation::Utf16Offset(offset); }

inline constexpr double kLineHeight = 20;

inline appkit::StorageAttributes codeAttributes()
{
    appkit::StorageAttributes attributes;
    attributes.font = graphics::Font::named("RobotoMono-Regular", 12);
    attributes.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Left, 16, 16, 4 };
    attributes.foregroundColor = graphics::Color::black();
    return attributes;
}

// A storage holding `text` in the code attributes, laid out by its own layout manager.
struct LaidOutText {
    explicit LaidOutText(std::u16string text, double width = appkit::TextContainer::kUnbounded)
        : storage(std::move(text))
    {
        storage.setAttributes(codeAttributes(), R(0, storage.length().value));
        layout.textContainer().setContainerSize({ width, appkit::TextContainer::kUnbounded });
        layout.setTextStorage(&storage);
    }
    void replace(int64_t location, int64_t length, std::u16string_view text) { storage.replaceCharacters(R(location, length), text); }
    double lineTop(int64_t index) { return layout.lineFragmentRectForGlyphAtIndex(U(index)).minY(); }

    appkit::TextStorage storage;
    appkit::LayoutManager layout;
};

} // namespace texttest
