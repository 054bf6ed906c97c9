#pragma once
// An alert: a message, informative text and buttons, run modally (answering 1000 + the index of
// the button clicked) or as a sheet on a window.

#include "platform/appkit/Button.h"
#include "platform/appkit/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appkit {

class Alert : public Responder {
public:
    enum class Style { Warning = 0, Informational = 1, Critical = 2 };

    Alert();
    ~Alert() override;

    const std::string& messageText() const { return m_messageText; }
    void setMessageText(std::string text) { m_messageText = std::move(text); m_layoutDone = false; }
    const std::string& informativeText() const { return m_informativeText; }
    void setInformativeText(std::string text) { m_informativeText = std::move(text); m_layoutDone = false; }
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style) { m_style = style; }

    // Buttons in the order added; the first is the default (Return), one titled "Cancel" answers
    // Escape. Each button's target is the alert until someone changes it.
    Button* addButtonWithTitle(const std::string& title);
    std::vector<Button*> buttons() const;

    // The alert's window, laid out on first use.
    Window& window();

    long runModal();
    void beginSheetModalForWindow(Window& parent, std::function<void(long response)> completion);

private:
    void layout();
    void buttonPressed(Responder* sender);

    std::string m_messageText;
    std::string m_informativeText;
    Style m_style = Style::Warning;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::shared_ptr<Window> m_window;
    bool m_shownAsSheet = false; // its window's sheet parent, if still there, waits for the answer
    bool m_layoutDone = false;
};

} // namespace appkit
