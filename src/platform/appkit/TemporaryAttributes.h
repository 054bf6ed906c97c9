#pragma once
// Attributes a layout manager draws over text without storing them in it (syntax colours, marks):
// never in the text storage, never undone, never saved or copied.

#include "platform/graphics/AttributedString.h"

#include <optional>

namespace appkit {

struct TemporaryAttributes {
    std::optional<graphics::Color> foregroundColor;
    std::optional<graphics::Color> backgroundColor;
    std::optional<graphics::UnderlineStyle> underlineStyle;

    bool isEmpty() const { return !foregroundColor && !backgroundColor && !underlineStyle; }
    // Sets every attribute that `other` has.
    void merge(const TemporaryAttributes& other)
    {
        if (other.foregroundColor) foregroundColor = other.foregroundColor;
        if (other.backgroundColor) backgroundColor = other.backgroundColor;
        if (other.underlineStyle) underlineStyle = other.underlineStyle;
    }
    bool operator==(const TemporaryAttributes&) const = default;
};

enum class TemporaryAttributeName { ForegroundColor, BackgroundColor, UnderlineStyle };

} // namespace appkit
