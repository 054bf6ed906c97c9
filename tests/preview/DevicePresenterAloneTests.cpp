// The device presenter on its own, over a settings object and a page on the fake engine: the
// page's state stored once and never sent back to it, a device the catalogue does not know, and a
// page that answers after the presenter is gone.

#include "preview/DevicePresenter.h"

#include "PreviewControllerSupport.h"

#include "preview/QKDeviceManager.h"

using namespace previewtest;

namespace {

// Wires a presenter to real settings and a real page controller whose engine is fake. Tests edit
// pageState, let the presenter ask for it, then read the counters, the menu and the scripts the
// engine received.
struct PresenterOverFakePage {
    app::ProjectSettings settings;
    int saves = 0;
    // Not owned: the page takes the engine over, and this pointer is valid only as long as the
    // page lives.
    webkit::FakeWebEngine* engine = nullptr;
    std::unique_ptr<webkit::NRWebViewController> page;
    struct Menu : preview::PreviewDeviceMenu {
        std::vector<std::string> types;
        void setDeviceType(const std::string& type) override { types.push_back(type); }
    };
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
    std::shared_ptr<preview::PreviewDeviceMenu> menuSlot = menu;
    std::function<void()> beep;
    int reloads = 0;
    // Declared after the settings, the page, the menu and the callbacks it is built from, so it is
    // destroyed before them.
    std::unique_ptr<preview::DevicePresenter> presenter;
    Json pageState = pageDevice();

    PresenterOverFakePage()
    {
        auto owned = std::make_unique<webkit::FakeWebEngine>();
        engine = owned.get();
        // The evaluator reads pageState at each call, so a test can change it after construction.
        engine->setEvaluator([this](const std::string& script) {
            // The state is encoded twice, since the script's result is itself a string of JSON:
            // {"a":1} comes back as "{\"a\":1}".
            if (script.starts_with("JSON.stringify(_.pick(Vorlen.Device"))
                return webkit::JavaScriptResult::value(Json(pageState.dump()).dump());
            return webkit::JavaScriptResult::value("null");
        });
        page = std::make_unique<webkit::NRWebViewController>(std::move(owned));
        presenter = std::make_unique<preview::DevicePresenter>(preview::DevicePresenter::Parts {
            settings, [this] { ++saves; }, *page, menuSlot, beep, [this] { ++reloads; } });
        // The page counts as ready only after this message has been handled, hence the drain and
        // the check that follow.
        engine->postScriptMessage(Json(Json { { "method", "DOMContentLoaded" } }.dump()).dump());
        EXPECT_TRUE(testsupport::drainMainQueue());
        EXPECT_TRUE(page->isDocumentReady());
    }

    std::vector<std::string> sentToPage() const
    {
        std::vector<std::string> sent;
        // Changes of settings go out wrapped in window.setTimeout, so this prefix leaves out the
        // queries for the page's state.
        for (const std::string& script : engine->evaluatedScripts())
            if (script.starts_with("window.setTimeout"))
                sent.push_back(script);
        return sent;
    }
};

TEST(DevicePresenterAlone, ThePagesStateIsStoredOnceAndNotSentBack)
{
    PresenterOverFakePage p;
    p.pageState["deviceScale"] = 0.5;
    p.pageState["orientation"] = 90;
    p.presenter->handleUpdateFromDevice();
    // The page's answer arrives through the main queue; nothing can be checked before it is
    // drained.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(*p.settings.value(app::DeviceScale), Json(0.5));
    EXPECT_EQ(*p.settings.value(app::DeviceOrientation), Json(90));
    // Several values changed, but they are saved together.
    EXPECT_EQ(p.saves, 1);
    EXPECT_EQ(p.menu->types, std::vector<std::string> { "apple-iphone-6s-silver" });
    EXPECT_TRUE(p.sentToPage().empty()) << "the page has these values already";

    // A change made here afterwards does reach the page.
    p.settings.setValue(app::DeviceScale, 2);
    // The script is already there without draining the queue, so the setting's observer sends it
    // at once.
    EXPECT_EQ(p.sentToPage(), std::vector<std::string> { "window.setTimeout(function() {Vorlen.Device.setDeviceScale(2, true)}, 100)" });
}

TEST(DevicePresenterAlone, ADeviceTheCatalogueDoesNotKnowBecomesNoDevice)
{
    PresenterOverFakePage p;
    // Starting from 90 makes the 0 expected below a real change and not just a starting value.
    p.settings.setValue(app::DeviceOrientation, 90);
    p.pageState = pageDevice("a-phone-nobody-made");
    p.presenter->handleUpdateFromDevice();
    ASSERT_TRUE(testsupport::drainMainQueue());
    const std::string none = preview::QKDeviceManager::sharedInstance().noDevice();
    EXPECT_EQ(*p.settings.value(app::DeviceType), Json(none));
    EXPECT_EQ(*p.settings.value(app::DeviceOrientation), Json(0));
    EXPECT_EQ(p.saves, 1);
    EXPECT_EQ(p.menu->types, std::vector<std::string> { none });
}

TEST(DevicePresenterAlone, AnAnswerAfterThePresenterIsGoneAndSettingsChangedThenAreIgnored)
{
    PresenterOverFakePage p;
    auto deviceType = [&] {
        // A setting without a value yields a null pointer, which is turned into a null Json so
        // that before and after can be compared.
        const Json* type = p.settings.value(app::DeviceType);
        return type ? *type : Json();
    };
    const Json before = deviceType();
    p.pageState = pageDevice("apple-iphone-6s-gold");
    p.presenter->handleUpdateFromDevice();
    // The order matters: the question has been asked, but the presenter is destroyed before the
    // queue delivers the answer.
    p.presenter.reset();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(p.saves, 0);
    EXPECT_EQ(deviceType(), before);
    p.settings.setValue(app::DeviceScale, 2);
    EXPECT_TRUE(p.sentToPage().empty()) << "no observer outlives the presenter";
}

} // namespace
