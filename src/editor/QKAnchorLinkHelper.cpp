/*
 * Turns a completion item's type id, or a constructor name, into a documentation anchor and passes
 * it to one process-wide handler. Two fixed name lists drive the matching: a constructor name is
 * tried first, then the colour channels, then a member of a constructor, and last a path judged by
 * its shortened first component. Lookups in the lists are case-sensitive and use the name as
 * given; lowercasing only shapes the resulting anchor. The handler is the only state here that
 * changes.
 */
#include "editor/QKAnchorLinkHelper.h"

#include <algorithm>
#include <cctype>

namespace editor {

namespace {

QKAnchorLinkHelper::AnchorHandler& anchorHandler()
{
    static QKAnchorLinkHelper::AnchorHandler handler;
    return handler;
}

std::string lowered(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII text can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool contains(const std::vector<std::string>& list, const std::string& value) { return std::find(list.begin(), list.end(), value) != list.end(); }

} // namespace

const std::vector<std::string>& QKAnchorLinkHelper::vorlenTypes()
{
    static const std::vector<std::string> types { "layer", "backgroundLayer", "videoLayer", "scroll", "page", "slider", "animation",
                                                  "Canvas", "Screen", "Events", "Utils", "Device", "color", "Color" };
    return types;
}

const std::vector<std::string>& QKAnchorLinkHelper::vorlenConstructors()
{
    static const std::vector<std::string> constructors { "Color", "Layer", "BackgroundLayer", "VideoLayer",
                                                         "ScrollComponent", "PageComponent", "SliderComponent", "Animation" };
    return constructors;
}

bool QKAnchorLinkHelper::isVorlenConstructor(const std::string& name) { return contains(vorlenConstructors(), name); }

std::vector<std::string> QKAnchorLinkHelper::anchorComponents(const std::string& text)
{
    // Empty text gives one empty component and "a..b" gives "a", "", "b", so the result has at
    // least one element and callers use front() without a check.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

std::string QKAnchorLinkHelper::typeShort(const std::vector<std::string>& components)
{
    if (components.empty())
        return {};
    const std::string& first = components.front();
    for (size_t i = 1; i < first.size(); ++i)
        if (first[i] >= 'A' && first[i] <= 'Z')
            return first.substr(0, i);
    return first;
}

bool QKAnchorLinkHelper::isVorlenSource(const std::string& typeId)
{
    const std::vector<std::string> parts = anchorComponents(typeId);
    return isVorlenConstructor(typeId) || isVorlenConstructor(parts.front()) || contains(vorlenTypes(), typeShort(parts));
}

std::optional<std::string> QKAnchorLinkHelper::anchorFor(const std::string& typeId)
{
    if (isVorlenConstructor(typeId)) {
        // Lowering these two names first removes the inner capital at which typeShort would cut:
        // "VideoLayer" gives "videolayer.videolayer", while "ScrollComponent" gives
        // "scroll.scrollcomponent".
        const std::string name = typeId == "BackgroundLayer" || typeId == "VideoLayer" ? lowered(typeId) : typeId;
        return lowered(typeShort({ name })) + "." + lowered(name);
    }
    // The four channels share one anchor; the general path below would turn "color.r" into an
    // anchor of its own.
    if (typeId == "color.r" || typeId == "color.g" || typeId == "color.b" || typeId == "color.a")
        return std::string("color.color");
    std::vector<std::string> parts = anchorComponents(typeId);
    // A static member ("Layer.select", "ScrollComponent.wrap") is documented in its class's
    // section, under the class's short name.
    if (parts.size() > 1 && isVorlenConstructor(parts.front())) {
        const std::string name = parts.front() == "BackgroundLayer" || parts.front() == "VideoLayer" ? lowered(parts.front()) : parts.front();
        parts.front() = lowered(typeShort({ name }));
        std::string anchor;
        for (size_t i = 0; i < parts.size(); ++i)
            anchor += (i ? "." : "") + parts[i];
        return anchor;
    }
    const std::string shortType = typeShort(parts);
    if (!contains(vorlenTypes(), shortType))
        return std::nullopt;
    // Only the first component is shortened and lowered, and the rest keep their case:
    // "layerA.opacity" gives "layer.opacity".
    parts.front() = lowered(shortType);
    std::string anchor;
    for (size_t i = 0; i < parts.size(); ++i)
        anchor += (i ? "." : "") + parts[i];
    return anchor;
}

void QKAnchorLinkHelper::openAnchor(const std::string& typeId)
{
    if (std::optional<std::string> anchor = anchorFor(typeId); anchor && anchorHandler())
        anchorHandler()(*anchor);
}

void QKAnchorLinkHelper::setOpenAnchorHandler(AnchorHandler handler) { anchorHandler() = std::move(handler); }

} // namespace editor
