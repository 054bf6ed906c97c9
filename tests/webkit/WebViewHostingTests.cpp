// Which host shows a web view's widget: the window's host while the view is in a window whose
// host takes native widgets, the engine's own off-screen window otherwise.

#include "platform/appkit/Window.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/WebView.h"

#include <gtest/gtest.h>

#include <map>

using webkit::FakeWebEngine;
using webkit::WebView;

namespace {

// A fake engine with a widget of its own, recording where that widget is.
class EngineWithWidget : public FakeWebEngine {
public:
    void* nativeWidget() const override { return const_cast<int*>(&m_widget); }
    void setHostedInWindow(bool inWindow) override { hosted = inWindow; }
    bool hosted = false;

private:
    int m_widget = 0;
};

// The widgets a window's host shows, per view. Hosts that take no widgets answer false.
struct HostedWidgets {
    std::map<appkit::View*, void*> shown;
    bool acceptsWidgets = true;
};

class RecordingBackend : public appkit::WindowBackend {
public:
    explicit RecordingBackend(HostedWidgets& record)
        : m_record(record)
    {
    }
    void show() override {}
    void hide() override {}
    void frameChanged() override {}
    void invalidate(const graphics::Rect&) override {}
    bool addNativeWidget(appkit::View& view, void* widget) override
    {
        if (!m_record.acceptsWidgets)
            return false;
        m_record.shown[&view] = widget;
        return true;
    }
    void removeNativeWidget(appkit::View& view) override { m_record.shown.erase(&view); }

private:
    HostedWidgets& m_record;
};

struct HostingFixture : ::testing::Test {
    HostingFixture()
    {
        appkit::setWindowBackendFactory([this](appkit::Window&) { return std::make_unique<RecordingBackend>(record); });
        auto owned = std::make_unique<EngineWithWidget>();
        engine = owned.get();
        view = std::make_shared<WebView>(graphics::Rect { 10, 10, 100, 100 }, std::move(owned));
    }
    ~HostingFixture() override { appkit::setWindowBackendFactory(nullptr); }

    HostedWidgets record;
    EngineWithWidget* engine = nullptr;
    std::shared_ptr<WebView> view;
};

} // namespace

TEST_F(HostingFixture, TheWidgetFollowsTheViewInAndOutOfWindows)
{
    auto first = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 400, 300 }, appkit::WindowStyleTitled);
    auto container = std::make_shared<appkit::View>(graphics::Rect { 0, 0, 200, 200 });
    container->addSubview(view);
    EXPECT_TRUE(record.shown.empty()) << "a view in no window stays off-screen";
    EXPECT_FALSE(engine->hosted);

    // Joining a window through an ancestor hands the widget to that window's host.
    first->contentView()->addSubview(container);
    ASSERT_EQ(record.shown.count(view.get()), 1u);
    EXPECT_EQ(record.shown[view.get()], engine->nativeWidget());
    EXPECT_TRUE(engine->hosted);

    // Moving to another window: the first host gives it back before the second takes it.
    auto second = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 400, 300 }, appkit::WindowStyleTitled);
    second->contentView()->addSubview(container);
    EXPECT_EQ(record.shown.size(), 1u);
    EXPECT_TRUE(engine->hosted);

    // The window closing under the view sends the widget back off-screen; the page lives on.
    second.reset();
    EXPECT_TRUE(record.shown.empty());
    EXPECT_FALSE(engine->hosted);
    first.reset();
}

TEST_F(HostingFixture, AViewGoneFromItsWindowTakesItsWidgetAlong)
{
    auto window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 400, 300 }, appkit::WindowStyleTitled);
    window->contentView()->addSubview(view);
    ASSERT_EQ(record.shown.size(), 1u);
    view->removeFromSuperview();
    EXPECT_TRUE(record.shown.empty());
    EXPECT_FALSE(engine->hosted);
}

TEST_F(HostingFixture, AHostWithoutNativeWidgetsLeavesThePageOffScreen)
{
    record.acceptsWidgets = false;
    auto window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 400, 300 }, appkit::WindowStyleTitled);
    window->contentView()->addSubview(view);
    EXPECT_FALSE(engine->hosted);
    window.reset();
    EXPECT_FALSE(engine->hosted);
}
