#pragma once
// One info column of the welcome window's main screen: a heading, a body of up to two lines, a
// link button, and for a social column a row of four round avatars, picked at random from five,
// in front of the button. Pressing on the column's background drags the window.

#include "platform/appkit/View.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace welcome {

class WelcomeWindowColumnButton;

// The five avatar images a social column picks from.
const std::vector<std::string>& avatarImageNames();

// Forward Fisher–Yates: every order equally likely.
template<typename T>
void shuffle(std::vector<T>& elements)
{
    static thread_local std::mt19937 generator { std::random_device {}() };
    size_t count = elements.size();
    if (count < 2)
        return;
    for (size_t i = 0; i + 1 < count; ++i) {
        std::uniform_int_distribution<size_t> pick(0, count - i - 1);
        size_t j = i + pick(generator);
        if (j != i)
            std::swap(elements[i], elements[j]);
    }
}

class WelcomeWindowColumnView : public appkit::View {
public:
    WelcomeWindowColumnView(graphics::Rect frame, std::string title, std::string text, std::string buttonTitle, bool social,
                            std::string url);

    bool isFlipped() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return true; }
    // The labels start 2 points left of the column: nothing clips them at its edge.
    bool wantsDefaultClipping() const override { return false; }

    WelcomeWindowColumnButton* columnButton() const { return m_columnButton.get(); }
    bool social() const { return m_social; }
    // The avatar views, in row order (empty for a column without avatars).
    const std::vector<std::shared_ptr<appkit::View>>& avatars() const { return m_avatars; }
    const std::vector<std::string>& avatarNames() const { return m_avatarNames; }

private:
    void configure();

    std::shared_ptr<WelcomeWindowColumnButton> m_columnButton;
    std::string m_title;
    std::string m_text;
    std::string m_buttonTitle;
    bool m_social;
    std::string m_url;
    std::vector<std::shared_ptr<appkit::View>> m_avatars;
    std::vector<std::string> m_avatarNames;
};

} // namespace welcome
