#pragma once
// The user-defaults keys of the welcome window. Two constants hold a key string that differs from
// their name; the key string is what is stored.

namespace welcome {

struct WelcomeControllerConstants {
    WelcomeControllerConstants() = delete;
    static constexpr const char* WelcomeWindowUserContactSucces = "WelcomeWindowUserContactSend";
    static constexpr const char* WelcomeWindowDripCourseSucces = "WelcomeWindowDripCourseSucces";
    static constexpr const char* WelcomeWindowNewsletterSucces = "WelcomeWindowNewsletterSucces";
    static constexpr const char* WelcomeWindowUserName = "WelcomeWindowUserName";
    static constexpr const char* WelcomeWindowUserEmail = "WelcomeWindowUserEmail";
    static constexpr const char* WelcomeWindowShowOnStartup = "WelcomeWindowShowOnStartup";
    static constexpr const char* WelcomeWindowSignupShown = "WelcomeWindowEmailScreenShown";
    static constexpr const char* WelcomeWindowSkipCount = "WelcomeWindowSkipCount";
    // Whether the user asked for the e-mail course: stored beside the address. Without it (an
    // address stored before the opt-in was kept) the address goes to both lists.
    static constexpr const char* WelcomeWindowEmailCourseOptIn = "WelcomeWindowEmailCourseOptIn";
};

} // namespace welcome
