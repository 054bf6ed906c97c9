// The layer panel on the fake engine: its page, when it loads beside the preview's, when its web
// view appears, and what its messages do in the editor and the preview page.

#include "PreviewControllerSupport.h"

using namespace previewtest;

namespace {

class PanelFixture : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        auto owned = std::make_unique<webkit::FakeWebEngine>();
        panelEngine = owned.get();
        panelEngine->setEvaluator([](const std::string&) { return webkit::JavaScriptResult::value("null"); });
        panel = std::make_shared<preview::NRLayerPanelViewController>(*document, &panelParent, std::move(owned));
        preview->setLayerPanelViewController(panel);
        engine->setEvaluator([](const std::string&) { return webkit::JavaScriptResult::value("null"); });
    }

    void TearDown() override
    {
        panel.reset();
        PreviewFixture::TearDown();
    }

    void panelPosts(const std::string& method, const Json& arguments = nullptr)
    {
        Json message { { "method", method } };
        if (!arguments.is_null())
            message["arguments"] = arguments;
        panelEngine->postScriptMessage(Json(message.dump()).dump());
    }

    appkit::View panelParent { graphics::Rect { 0, 0, 220, 600 } };
    webkit::FakeWebEngine* panelEngine = nullptr;
    std::shared_ptr<preview::NRLayerPanelViewController> panel;
};

} // namespace

TEST_F(PanelFixture, LoadsItsPageAndShowsItsViewOnlyAfterThePageIsReady)
{
    // The preview's page comes first.
    EXPECT_TRUE(panelEngine->loadedURIs().empty());
    ASSERT_TRUE(waitForLoad());
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !panelEngine->loadedURIs().empty(); }, 60s))
        << "the panel's page did not load within 60 s of the preview's page being ready";
    ASSERT_EQ(panelEngine->loadedURIs().size(), 1u);
    EXPECT_TRUE(panelEngine->loadedURIs()[0].ends_with("/VorlenDavuveLayerPanel/build/index.html")) << panelEngine->loadedURIs()[0];
    ASSERT_TRUE(preview::NRLayerPanelViewController::panelPagePath().has_value());
    EXPECT_EQ(panel->view()->superview(), &panelParent);
    ASSERT_NE(panel->view()->layer(), nullptr);
    EXPECT_EQ(panel->view()->layer()->backgroundColor, graphics::Color::fromBytes(0x15, 0x15, 0x17));
    const auto& webView = panel->webViewController().webView();
    EXPECT_EQ(webView->superview(), nullptr);

    const auto ready = std::chrono::steady_clock::now();
    panelPosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return webView->superview() != nullptr; }, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - ready, 200ms);
    EXPECT_EQ(webView->superview(), panel->view().get());
    EXPECT_LT(webView->alphaValue(), 1);
    EXPECT_EQ(webView->frame(), panel->view()->bounds());
    EXPECT_FALSE(webView->drawsBackground());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return webView->alphaValue() == 1; }, 60s));
}

TEST_F(PanelFixture, PanelMessagesDriveTheEditorAndOnlyUiMessagesReachThePreview)
{
    const Json hashed { { "data", { { "hash", "@Layer" }, { "id", 3 } } } };
    panelPosts("ui:highlight", hashed);
    panelPosts("layersRollOut");
    panelPosts("layerClick", hashed);
    panelPosts("layerClick"); // no data: an empty hash
    panelPosts("ui:requestLayers");
    panelPosts("somethingElse", hashed);
    ASSERT_TRUE(testsupport::drainMainQueue());

    EXPECT_EQ(editor->calls, (std::vector<std::string> { "highlight:@Layer", "unhighlight", "scroll:@Layer", "scroll:" }));
    const std::vector<std::string> forwarded = scriptsStartingWith("window._receive(");
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(forwarded[0], "window._receive(\"ui:highlight\", " + webkit::NRWebViewController::toJson(hashed) + ")");
    EXPECT_EQ(forwarded[1], "window._receive(\"ui:requestLayers\", null)");
}

TEST_F(PanelFixture, CodeButtonsAreSentAsTwoBooleans)
{
    panel->enableCodeButtons(true, false);
    ASSERT_FALSE(panelEngine->evaluatedScripts().empty());
    EXPECT_EQ(panelEngine->evaluatedScripts().back(), "window._receive(\"enableCodeButtons\", [\n  true,\n  false\n])");
}

// The panel's page runs in the preview page's web process: it loads once the preview has shown its
// page, once, or at once when there is nothing to wait for.
TEST_F(PanelFixture, LoadsItsPageOnceThePreviewHasShownItsOwn)
{
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(panelEngine->loadedURIs().empty()) << "the panel loaded while the preview's page loaded";
    EXPECT_FALSE(panel->hasLoadedPage());

    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !panelEngine->loadedURIs().empty(); }, 60s))
        << "the panel's page did not load within 60 s of the preview's page being ready";
    EXPECT_EQ(panelEngine->loadedURIs().size(), 1u);
    EXPECT_TRUE(panel->hasLoadedPage());

    // The preview's later pages (a reload, an edit) leave the panel's page as it is.
    preview->reload();
    ASSERT_TRUE(waitForLoad(2));
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(panelEngine->loadedURIs().size(), 1u);

    // A panel given to a preview whose page is shown by now loads at once.
    appkit::View laterParent { graphics::Rect { 0, 0, 220, 600 } };
    auto laterOwned = std::make_unique<webkit::FakeWebEngine>();
    webkit::FakeWebEngine* laterEngine = laterOwned.get();
    auto later = std::make_shared<preview::NRLayerPanelViewController>(*document, &laterParent, std::move(laterOwned));
    EXPECT_TRUE(laterEngine->loadedURIs().empty());
    preview->setLayerPanelViewController(later);
    EXPECT_EQ(laterEngine->loadedURIs().size(), 1u);
}

TEST_F(PanelFixture, LoadsItsPageAtOnceWithoutAPreviewAndAtTheLatestAfterTheWaitLimit)
{
    // A document without a preview: nothing to wait for.
    document->vorlenViewController.reset();
    appkit::View aloneParent { graphics::Rect { 0, 0, 220, 600 } };
    auto aloneOwned = std::make_unique<webkit::FakeWebEngine>();
    webkit::FakeWebEngine* aloneEngine = aloneOwned.get();
    auto alone = std::make_shared<preview::NRLayerPanelViewController>(*document, &aloneParent, std::move(aloneOwned));
    EXPECT_EQ(aloneEngine->loadedURIs().size(), 1u);
    document->vorlenViewController = preview;

    // A preview whose page never says it is ready (its load hangs): the panel loads after the
    // wait limit, not before.
    appkit::View waitingParent { graphics::Rect { 0, 0, 220, 600 } };
    auto waitingOwned = std::make_unique<webkit::FakeWebEngine>();
    webkit::FakeWebEngine* waitingEngine = waitingOwned.get();
    const auto made = std::chrono::steady_clock::now();
    auto waiting = std::make_shared<preview::NRLayerPanelViewController>(*document, &waitingParent, std::move(waitingOwned));
    preview->setLayerPanelViewController(waiting);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !waitingEngine->loadedURIs().empty(); }, 60s))
        << "the panel's page did not load within 60 s while the preview's page never became ready";
    EXPECT_GE(std::chrono::steady_clock::now() - made, std::chrono::duration<double>(preview::NRLayerPanelViewController::kPreviewWaitLimit));
    EXPECT_EQ(waitingEngine->loadedURIs().size(), 1u);
    // The preview's page shown afterwards does not load the panel's again.
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(waitingEngine->loadedURIs().size(), 1u);
}
