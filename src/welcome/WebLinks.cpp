/*
 * Builds each page address from a fixed scheme and path and a host looked up at the time of the
 * call, so a changed setting counts from the next call.
 */
#include "welcome/WebLinks.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace welcome {

std::string configuredSetting(const std::string& key)
{
    // A stored value that is empty or not a string counts as unset and falls through to the
    // bundle.
    if (auto value = foundation::UserDefaults::standard().objectForKey(key); value && value->is_string() && !value->get<std::string>().empty())
        return value->get<std::string>();
    return foundation::Bundle::main().infoString(key);
}

namespace {

std::string onHost(const std::string& scheme, const std::string& hostKey, const std::string& pathAndQuery)
{
    std::string host = configuredSetting(hostKey);
    // The paths begin with their own slash, so a host ending in "//" still yields a single one. A
    // host of slashes alone ends up empty and gives no address.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.empty())
        return {};
    return scheme + "://" + host + pathAndQuery;
}

} // namespace

std::string learnPageURL()
{
    return onHost("http", "VorlenLearnHost", "/learn/?utm_source=studio&utm_medium=welcome-window&utm_campaign=learn");
}

std::string communityPageURL()
{
    return onHost("https", "VorlenCommunityHost", "/groups/dazaruro/");
}

std::string licenseAgreementURL()
{
    return onHost("https", "VorlenLearnHost", "/assets/static/downloads/eula.pdf");
}

} // namespace welcome
