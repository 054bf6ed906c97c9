#pragma once
// Attributes a layout manager draws over text without storing them in it (syntax colours, marks):
// never in the text storage, never undone, never saved or copied.

#include "platform/graphics/AttributedString.h"

#include <map>
#include <optional>
#include <string>

namespace appkit {

struct TemporaryAttributes {
    std::optional<graphics::Color> foregroundColor;
    std::optional<graphics::Color> backgroundColor;
    std::optional<graphics::UnderlineStyle> underlineStyle;
    // Marks of the caller's own, by name, that draw nothing by themselves: a layout manager's
    // delegate reads them at drawing time and turns them into the attributes above.
    std::map<std::string, std::string, std::less<>> named;

    bool isEmpty() const { return !foregroundColor && !backgroundColor && !underlineStyle && named.empty(); }
    // Sets every attribute that `other` has.
    void merge(const TemporaryAttributes& other)
    {
        if (other.foregroundColor) foregroundColor = other.foregroundColor;
        if (other.backgroundColor) backgroundColor = other.backgroundColor;
        if (other.underlineStyle) underlineStyle = other.underlineStyle;
        for (const auto& [name, value] : other.named)
            named[name] = value;
    }
    bool operator==(const TemporaryAttributes&) const = default;
};

enum class TemporaryAttributeName { ForegroundColor, BackgroundColor, UnderlineStyle };

} // namespace appkit
