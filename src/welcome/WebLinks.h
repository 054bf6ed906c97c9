#pragma once
// The web addresses the welcome and about windows open. Their hosts are configurable: the user
// default of the same name first, then the application's Info.json; both empty by default, and an
// empty host gives no address at all (nothing is opened).

#include <string>

namespace welcome {

// A setting from the user defaults, else from Info.json; empty when neither holds a string.
std::string configuredSetting(const std::string& key);

// "http://<VorlenLearnHost>/learn/?utm_source=studio&utm_medium=welcome-window&utm_campaign=learn"
std::string learnPageURL();
// "https://<VorlenCommunityHost>/groups/dazaruro/"
std::string communityPageURL();
// "https://<VorlenLearnHost>/assets/static/downloads/eula.pdf"
std::string licenseAgreementURL();

} // namespace welcome
