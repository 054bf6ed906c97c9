/*
 * Reduces raw version texts to a short underscored form and joins given parts into a user agent.
 * `operatingSystemVersion` chains the helpers: os-release text to its VERSION_ID, that to numbers,
 * with the kernel's release from `uname` as the fallback. Nothing is cached, so each call reads
 * the system again.
 */
#include "app/SystemVersions.h"

#include "platform/foundation/FileManager.h"

#include <sys/utsname.h>

#include <cctype>
#include <sstream>
#include <vector>

namespace app {

std::string versionUnderscored(const std::string& release)
{
    std::vector<long> numbers;
    size_t i = 0;
    while (i < release.size() && numbers.size() < 3 && std::isdigit(static_cast<unsigned char>(release[i]))) {
        long value = 0;
        // The bound keeps `value` at 999999999 or less, which fits even a 32-bit `long`. A longer
        // run of digits is cut there, and parsing ends because the next character is no dot.
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])) && value < 100000000)
            value = value * 10 + (release[i++] - '0');
        numbers.push_back(value);
        // A dot is passed only when a digit follows, so "12.x" stops after 12 and gives "12_0".
        if (i < release.size() && release[i] == '.' && i + 1 < release.size() && std::isdigit(static_cast<unsigned char>(release[i + 1])))
            ++i;
        else
            break;
    }
    if (numbers.empty())
        return {};
    numbers.resize(3, 0);
    std::ostringstream text;
    text << numbers[0] << '_' << numbers[1];
    if (numbers[2] != 0)
        text << '_' << numbers[2];
    return text.str();
}

std::string osReleaseVersionId(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0)
            continue;
        std::string value = line.substr(11);
        // Only a matching pair of quotes is removed; a single stray quote stays and makes the
        // version non-numeric.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string operatingSystemVersion()
{
    for (const char* file : { "/etc/os-release", "/usr/lib/os-release" }) {
        if (auto text = foundation::FileManager::readFile(file)) {
            if (std::string version = versionUnderscored(osReleaseVersionId(*text)); !version.empty())
                return version;
            // The first readable file decides. If its version is missing or not numeric, as with
            // "rolling", the kernel's release is used and the second file is not tried.
            break;
        }
    }
    struct utsname names {};
    if (uname(&names) == 0)
        return versionUnderscored(names.release);
    return {};
}

std::string machineArchitecture()
{
    struct utsname names {};
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

std::string userAgent(const std::string& architecture, const std::string& osVersion, const std::string& webEngineVersion,
                      const std::string& appVersion)
{
    return "Mozilla/5.0 (X11; Linux " + architecture + " " + osVersion + ") AppleWebKit/" + webEngineVersion
        + " (KHTML, like Gecko) VorlenDavuve/" + appVersion;
}

} // namespace app
