#pragma once
// The editor of a one-line text field while it is being edited: the text, the selection, the
// insertion-point colour, and the translation of keys into editing commands ("insertNewline:",
// "deleteBackward:", "moveLeft:" …) or text to insert. A window makes one and lends it to the
// field that is being edited.

#include "platform/appkit/Responder.h"
#include "platform/foundation/UString.h"
#include "platform/graphics/Color.h"

#include <optional>
#include <string>
#include <variant>

namespace appkit {

class FieldEditor : public Responder {
public:
    const foundation::UString& string() const { return m_text; }
    void setString(foundation::UString text);
    foundation::Range selectedRange() const { return m_selection; }
    void setSelectedRange(foundation::Range range);

    graphics::Color insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(graphics::Color color) { m_insertionPointColor = color; }

    // A key becomes either an editing command or text to insert (or nothing).
    struct Command { Selector selector; };
    struct Insertion { std::string utf8; };
    using Interpretation = std::variant<std::monostate, Command, Insertion>;
    static Interpretation interpretKeyEvent(const Event& event);

    // Performs a standard editing command; answers false for commands it does not know.
    bool performEditingCommand(const Selector& command);
    // Replaces the selection with `utf8` and puts the caret after it.
    void insertUtf8(const std::string& utf8);

private:
    foundation::Range clamped(foundation::Range range) const;
    void replaceSelection(foundation::UStringView replacement);

    foundation::UString m_text;
    foundation::Range m_selection {};
    graphics::Color m_insertionPointColor = graphics::Color::black();
};

} // namespace appkit
