#pragma once
// The welcome window: a borderless 808 × 480 window with a rounded dark panel, built in code with
// one of two screens. The sign-up screen (name and e-mail, Get Started, the e-mail course box,
// Skip) shows on the first launches; once the user signs up or skips it fades into the main
// screen (welcome title and version, four example tiles, learn and community columns, a close
// button, and the recents sidebar with "Open prototype..." and a new-project button). The window
// is the recents table's data source and delegate.

#include "platform/appkit/TableView.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace appkit { class ScrollView; class Menu; }

namespace welcome {

class AntiAliasedLabel;
class DraggableImageView;
class ImageMouseOverButton;
class SimpleButton;
class WelcomeWindowBackgroundView;
class WelcomeWindowColumnView;
class WelcomeWindowEmailCourseButton;
class WelcomeWindowExampleView;
class WelcomeWindowNoRecentDocumentsView;
class WelcomeWindowRecentsTableView;
class WelcomeWindowRoundedTextFieldView;
class WelcomeWindowShowOnStartupButton;

// Runs `closure` on the main queue after `seconds`.
void delay(double seconds, std::function<void()> closure);

// A plain flipped view: the root of the window's content and the sidebar's bottom bar.
class FlippedView : public appkit::View {
public:
    using appkit::View::View;
    bool isFlipped() const override { return true; }
};

class WelcomeWindow : public appkit::Window, public appkit::TableViewDataSource, public appkit::TableViewDelegate {
public:
    // A recent project: its folder, or none for an entry that is not a file address.
    using RecentDocument = std::optional<std::filesystem::path>;

    static constexpr double kWidth = 808;
    static constexpr double kHeight = 480;

    // Makes the window, centred on the main screen, with its content built.
    static std::shared_ptr<WelcomeWindow> make();
    WelcomeWindow(graphics::Rect contentRect, uint32_t styleMask);

    const double SideBarWidth = 240;
    const double BottomBarHeight = 32;

    const std::optional<std::vector<RecentDocument>>& recentDocuments() const { return m_recentDocuments; }
    void setRecentDocuments(std::optional<std::vector<RecentDocument>> documents) { m_recentDocuments = std::move(documents); }

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }

    // Builds the content and chooses the screen (once per window).
    void awakeFromNib();
    void loadUI();
    // Centres the window when its frame reaches outside the visible frame of its screen.
    void keepOnScreen();
    // Shows the window: the recent projects reloaded, placed on its screen, made key.
    void showWelcome();

    // Sign-up screen.
    void addVorlenIcon();
    void addSignupText();
    void addEmailTextFields();
    void addEmailCourseCheckBoxButton();
    void addSkipButton();
    void showInvalidEmailMessage();
    bool emailIsValid() const;
    // Return in a sign-up field: the name field moves on to the e-mail field, the e-mail field submits.
    virtual void newLinePressedInTextField(WelcomeWindowRoundedTextFieldView& field);
    void getStartedButtonPressed();
    void skipButtonPressed();
    // Replaces the sign-up screen by the main screen; only the first call does anything.
    void startTransition();
    bool hasStartedTransition() const { return m_transitionStarted; }
    // Moves the window sideways and back.
    void shake();
    // How many times the window has shaken (the animations started).
    int shakeCount() const { return m_shakeCount; }

    // Main screen.
    void addRecentsSidebar(bool animated = false);
    void addWelcomeText(bool animated = false);
    void addExamples(bool animated = false);
    void addColumns(bool animated = false);
    void addCloseButton(bool animated = false);
    void addBottomBar(bool animated = false) {}

    // Window actions.
    bool validateMenuItem(const std::string& action) const;
    void performClose();
    void toolbarDocs();
    void newPrototype();
    void openFile();
    void insertNewline();
    void toggleShowOnStartup(WelcomeWindowShowOnStartupButton& button);
    void reload();
    void keyDown(const appkit::Event& event) override;
    appkit::FieldEditor* fieldEditor(bool createIfNeeded) override;

    // Recents.
    void loadRecentFiles();
    void showOrHideNoRecentFileInfo();
    void openRecentFile();
    void handleDoubleClick();
    int numberOfRowsInTableView(appkit::TableView& table) override;
    std::shared_ptr<appkit::View> viewForRow(appkit::TableView& table, int row) override;
    double heightOfRow(appkit::TableView& table, int row) override { return 42; }
    std::shared_ptr<appkit::TableRowView> rowViewForRow(appkit::TableView& table, int row) override;

    // The views, for whoever needs to reach them.
    FlippedView& flippedView() const { return *m_flippedView; }
    WelcomeWindowRecentsTableView* recentsTableView() const { return m_recentsTableView.get(); }
    appkit::ScrollView* recentsScrollView() const { return m_recentsScrollView.get(); }
    WelcomeWindowRoundedTextFieldView* nameInputField() const { return m_nameInputField.get(); }
    WelcomeWindowRoundedTextFieldView* emailInputField() const { return m_emailInputField.get(); }
    SimpleButton* getStartedButton() const { return m_getStartedButton.get(); }
    SimpleButton* skipButton() const { return m_skipButton.get(); }
    WelcomeWindowEmailCourseButton* emailCourseCheckBoxButton() const { return m_emailCourseCheckBoxButton.get(); }
    AntiAliasedLabel* invalidEmailLabel() const { return m_invalidEmailLabel.get(); }
    AntiAliasedLabel* welcomeLabel() const { return m_welcomeLabel.get(); }
    AntiAliasedLabel* subTitleLabel() const { return m_subTitleLabel.get(); }
    WelcomeWindowNoRecentDocumentsView* noRecentDocumentsView() const { return m_noRecentDocumentsView.get(); }
    const std::vector<std::shared_ptr<WelcomeWindowExampleView>>& exampleViews() const { return m_exampleViews; }
    const std::vector<std::shared_ptr<WelcomeWindowColumnView>>& columnViews() const { return m_columnViews; }
    ImageMouseOverButton* closeButton() const { return m_closeButton.get(); }
    appkit::View* bottomBar() const { return m_bottomBar.get(); }
    // Whether the main screen is built (at load or by the transition's first step).
    bool showsMainScreen() const { return m_welcomeLabel != nullptr; }

private:
    void registerActions();
    void buildSignupScreen();
    void buildMainScreen();
    std::shared_ptr<WelcomeWindow> sharedWindow();

    std::shared_ptr<WelcomeWindowRecentsTableView> m_recentsTableView;
    std::shared_ptr<appkit::ScrollView> m_recentsScrollView;
    std::optional<std::vector<RecentDocument>> m_recentDocuments;
    std::shared_ptr<WelcomeWindowBackgroundView> m_backgroundView;
    std::shared_ptr<WelcomeWindowEmailCourseButton> m_emailCourseCheckBoxButton;
    std::shared_ptr<DraggableImageView> m_appIconImageView;
    std::shared_ptr<SimpleButton> m_skipButton;
    std::shared_ptr<WelcomeWindowRoundedTextFieldView> m_nameInputField;
    std::shared_ptr<WelcomeWindowRoundedTextFieldView> m_emailInputField;
    std::shared_ptr<SimpleButton> m_getStartedButton;
    std::shared_ptr<AntiAliasedLabel> m_subSubLabel;
    std::shared_ptr<DraggableImageView> m_signupText;
    std::shared_ptr<AntiAliasedLabel> m_welcomeLabel;
    std::shared_ptr<AntiAliasedLabel> m_subTitleLabel;
    std::shared_ptr<WelcomeWindowNoRecentDocumentsView> m_noRecentDocumentsView;
    std::shared_ptr<AntiAliasedLabel> m_invalidEmailLabel;
    std::shared_ptr<FlippedView> m_flippedView;
    std::shared_ptr<FlippedView> m_bottomBar;
    std::shared_ptr<ImageMouseOverButton> m_closeButton;
    std::vector<std::shared_ptr<WelcomeWindowExampleView>> m_exampleViews;
    std::vector<std::shared_ptr<WelcomeWindowColumnView>> m_columnViews;
    bool m_loaded = false;
    bool m_transitionStarted = false;
    int m_shakeCount = 0;
};

} // namespace welcome
