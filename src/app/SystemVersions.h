#pragma once
// Version texts of the system the application runs on, for the user agent and usage reports.

#include <string>

namespace app {

// "MAJOR_MINOR_PATCH", or "MAJOR_MINOR" when the patch number is 0, from the numbers at the start
// of `release` ("6.1.0-18-amd64" gives "6_1", "12.5" gives "12_5", "12" gives "12_0"); empty when
// it begins with no number.
std::string versionUnderscored(const std::string& release);

// The distribution's version from os-release (VERSION_ID) when it is numeric, else the kernel's
// release, in the form of `versionUnderscored`.
std::string operatingSystemVersion();
// The VERSION_ID line of an os-release text, without quotes; empty when there is none.
std::string osReleaseVersionId(const std::string& osReleaseText);

// The processor architecture as the kernel names it ("x86_64").
std::string machineArchitecture();

// "Mozilla/5.0 (X11; Linux ARCH OS) AppleWebKit/ENGINE (KHTML, like Gecko) VorlenDavuve/APP".
std::string userAgent(const std::string& architecture, const std::string& osVersion, const std::string& webEngineVersion,
                      const std::string& appVersion);

} // namespace app
