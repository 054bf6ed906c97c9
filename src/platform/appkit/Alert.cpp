#include "platform/appkit/Alert.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/TextField.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace appkit {

using graphics::Rect;

namespace {
constexpr double kWidth = 420;
constexpr double kMargin = 20;
constexpr double kButtonHeight = 28;
constexpr double kButtonWidth = 90;
// Room on either side of a title that is longer than a standard button has room for.
constexpr double kButtonTitleMargin = 8;

// Return presses the first button and Escape the one titled "Cancel".
class AlertWindow : public Window {
public:
    AlertWindow(Rect rect, Alert& alert) : Window(rect, WindowStyleTitled), m_alert(alert) {}
    void keyDown(const Event& event) override
    {
        auto buttons = m_alert.buttons();
        if ((event.keyCode == KeyCode::Return || event.keyCode == KeyCode::KeypadEnter) && !buttons.empty()) {
            buttons.front()->performClick();
            return;
        }
        if (event.keyCode == KeyCode::Escape) {
            for (Button* button : buttons) {
                if (button->title() == "Cancel") {
                    button->performClick();
                    return;
                }
            }
        }
        Window::keyDown(event);
    }
    // Closing the alert from its title bar answers as Escape does; without a "Cancel" button the
    // sheet or modal session ends as aborted.
    void close() override
    {
        for (Button* button : m_alert.buttons()) {
            if (button->title() == "Cancel") {
                button->performClick();
                return;
            }
        }
        Window::close();
    }
private:
    Alert& m_alert;
};
} // namespace

Alert::Alert()
{
    addAction("alertButtonPressed:", [this](Responder* sender) { buttonPressed(sender); });
}

Alert::~Alert()
{
    if (Window* parent = m_window ? m_window->sheetParent() : nullptr)
        parent->endSheet(*m_window, ModalResponse::Abort);
}

Button* Alert::addButtonWithTitle(const std::string& title)
{
    auto button = std::make_shared<Button>(Rect { 0, 0, kButtonWidth, kButtonHeight });
    button->setTitle(title);
    button->setTarget(this);
    button->setAction("alertButtonPressed:");
    m_buttons.push_back(button);
    m_layoutDone = false;
    return button.get();
}

std::vector<Button*> Alert::buttons() const
{
    std::vector<Button*> result;
    for (const auto& button : m_buttons)
        result.push_back(button.get());
    return result;
}

Window& Alert::window()
{
    if (!m_window)
        m_window = std::make_shared<AlertWindow>(Rect { 0, 0, kWidth, 150 }, *this);
    if (!m_layoutDone)
        layout();
    return *m_window;
}

void Alert::layout()
{
    m_layoutDone = true;
    // An alert always has a button to end it.
    if (m_buttons.empty())
        addButtonWithTitle("OK");
    m_layoutDone = true;

    graphics::TextAttributes messageAttributes;
    messageAttributes.font = graphics::Font::boldSystemFont(13);
    graphics::TextAttributes infoAttributes;
    infoAttributes.font = graphics::Font::systemFont(11);
    double textWidth = kWidth - 2 * kMargin;
    double messageHeight = std::ceil(graphics::AttributedString::fromUtf8(m_messageText, messageAttributes)
                                         .boundingRect({ textWidth, 1e9 }, graphics::UsesLineFragmentOrigin).height());
    double infoHeight = m_informativeText.empty() ? 0
        : std::ceil(graphics::AttributedString::fromUtf8(m_informativeText, infoAttributes).boundingRect({ textWidth, 1e9 }, graphics::UsesLineFragmentOrigin).height());
    double height = kMargin + messageHeight + (infoHeight ? 8 + infoHeight : 0) + 20 + kButtonHeight + kMargin;
    m_window->setFrame({ m_window->frame().origin, { kWidth, height } });

    auto content = std::make_shared<View>(Rect { 0, 0, kWidth, height });
    auto message = TextField::labelWithString(m_messageText);
    message->setFont(*messageAttributes.font);
    message->setFrame({ kMargin, height - kMargin - messageHeight, textWidth, messageHeight });
    message->cell()->wraps = true;
    content->addSubview(message);
    if (infoHeight) {
        auto info = TextField::labelWithString(m_informativeText);
        info->setFont(*infoAttributes.font);
        info->setFrame({ kMargin, height - kMargin - messageHeight - 8 - infoHeight, textWidth, infoHeight });
        info->cell()->wraps = true;
        content->addSubview(info);
    }
    // The first button sits at the right; the others follow leftward. A button is as wide as its
    // title on one line needs ("Show in File Manager"), never narrower than the standard width.
    double x = kWidth - kMargin;
    for (const auto& button : m_buttons) {
        const double titleWidth = graphics::TextLayout(button->attributedTitle(), 0).size().width;
        button->setFrameSize({ std::max(kButtonWidth, std::ceil(titleWidth) + 2 * kButtonTitleMargin), kButtonHeight });
        x -= button->frame().width();
        button->setFrameOrigin({ x, kMargin });
        content->addSubview(button);
        x -= 12;
    }
    m_window->setContentView(content);
}

void Alert::buttonPressed(Responder* sender)
{
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const auto& b) { return b.get() == sender; });
    if (it == m_buttons.end())
        return;
    long response = ModalResponse::FirstButton + long(it - m_buttons.begin());
    if (std::exchange(m_shownAsSheet, false)) {
        // The parent is asked from the sheet window, which forgets it when the parent goes.
        Window* parent = m_window->sheetParent();
        m_window->orderOut();
        if (parent)
            parent->endSheet(*m_window, response);
        return;
    }
    Application::shared().stopModalWithCode(response);
}

long Alert::runModal()
{
    Window& w = window();
    w.center();
    long response = Application::shared().runModalForWindow(w);
    w.orderOut();
    return response;
}

void Alert::beginSheetModalForWindow(Window& parent, std::function<void(long)> completion)
{
    Window& w = window();
    m_shownAsSheet = true;
    parent.beginSheet(w, std::move(completion));
}

} // namespace appkit
