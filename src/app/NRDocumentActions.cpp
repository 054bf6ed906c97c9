/*
 * Holds the document window's decisions as free functions without shared state: scale menu
 * entries, the address shown for the local server, project links, the snippet list and small value
 * conversions. Callers pass in what is needed, and the file lookups report failure through an
 * empty result.
 */
#include "app/NRDocumentActions.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace app::actions {

namespace fs = std::filesystem;

foundation::Json deviceScaleEntries()
{
    using foundation::Json;
    return Json::array({
        Json { { "name", "25%" }, { "value", 0.25 } },
        Json { { "name", "25%" }, { "value", 0.25 } },
        Json { { "name", "50%" }, { "value", 0.5 } },
        Json { { "name", "75%" }, { "value", 0.75 } },
        Json { { "name", "100%" }, { "value", 1 } },
        Json { { "name", "150%" }, { "value", 1.5 } },
        Json { { "name", "200%" }, { "value", 2 } },
        Json { { "type", "separator" } },
        Json { { "name", "Fit" }, { "value", -1 } },
    });
}

namespace {

// Where the host of an absolute URL ("scheme://[user@]host[:port]/…") lies, or none.
struct HostSpan {
    size_t start = std::string::npos;
    size_t length = 0;
};

HostSpan hostOf(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return {};
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos)
        authorityEnd = url.size();
    size_t hostStart = authorityStart;
    if (size_t at = url.substr(authorityStart, authorityEnd - authorityStart).rfind('@'); at != std::string_view::npos)
        hostStart = authorityStart + at + 1;
    size_t hostEnd = authorityEnd;
    // A bracketed IPv6 host contains colons itself, so it is not cut at one; the span then
    // includes any port.
    if (hostStart < authorityEnd && url[hostStart] != '[') {
        if (size_t colon = url.substr(hostStart, authorityEnd - hostStart).find(':'); colon != std::string_view::npos)
            hostEnd = hostStart + colon;
    }
    return { hostStart, hostEnd - hostStart };
}

bool isLoopbackHost(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

} // namespace

std::string serverUrl(const std::string& serverLocalUrl, const std::vector<std::string>& interfaceAddresses)
{
    auto found = std::find_if(interfaceAddresses.begin(), interfaceAddresses.end(), [](const std::string& ip) { return !ip.empty(); });
    const HostSpan host = hostOf(serverLocalUrl);
    // The `npos` test must come before `substr`, which throws for a start beyond the text. Only a
    // loopback host is replaced, by the first non-empty address; port and path stay.
    if (found == interfaceAddresses.end() || host.start == std::string::npos
        || !isLoopbackHost(std::string_view(serverLocalUrl).substr(host.start, host.length)))
        return serverLocalUrl;
    std::string result = serverLocalUrl;
    result.replace(host.start, host.length, *found);
    return result;
}

// Extensions are tried in the order given and the first hit wins; an empty one tries the name as
// it stands. Both sides are made canonical, so ".." and symbolic links are resolved before the
// comparison with the folder.
std::optional<fs::path> resolveProjectLink(const fs::path& folder, const std::string& name, const std::vector<std::string>& extensions)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path relative(name);
    if (relative.is_absolute() || relative.has_root_name())
        return std::nullopt;
    std::error_code error;
    fs::path root = fs::canonical(folder, error);
    if (error)
        return std::nullopt;
    for (const std::string& extension : extensions) {
        // The extension is appended, not swapped: "a.b" with "js" looks for "a.b.js".
        fs::path candidate = folder / (extension.empty() ? name : name + "." + extension);
        fs::path resolved = fs::canonical(candidate, error);
        if (error || !fs::is_regular_file(resolved, error))
            continue;
        // Inside the folder: the resolved path continues the folder's own, component by component.
        auto [rootEnd, resolvedAt] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
        if (rootEnd == root.end() && resolvedAt != resolved.end())
            return resolved;
    }
    return std::nullopt;
}

namespace {

std::vector<fs::path> coffeeFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // A missing or unreadable folder sets the error at once and gives an empty list; a failure
    // midway keeps the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".coffee")
            files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting keeps the list stable between calls.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return files;
}

} // namespace

std::vector<SnippetEntry> snippetEntries(const fs::path& builtInFolder, const fs::path& userFolder)
{
    std::vector<SnippetEntry> entries;
    for (const fs::path& file : coffeeFiles(builtInFolder))
        entries.push_back({ file.stem().string(), file });
    std::vector<fs::path> user = coffeeFiles(userFolder);
    if (!user.empty()) {
        // An entry with nothing filled in divides the two groups, and is added only when user
        // files exist. Those follow in descending order: a, b, c is listed as c, b, a.
        entries.push_back({});
        for (auto it = user.rbegin(); it != user.rend(); ++it)
            entries.push_back({ it->stem().string(), *it });
    }
    return entries;
}

int toggledOrientation(const foundation::Json* current)
{
    bool nonZero = false;
    if (current && current->is_number()) {
        double value = current->get<double>();
        // Truncation makes fractions below one count as zero: 0.5 gives 90, while 90 or -1 gives
        // 0. NaN, null and text also give 90.
        nonZero = !std::isnan(value) && std::trunc(value) != 0;
    } else if (current && current->is_boolean()) {
        nonZero = current->get<bool>();
    }
    return nonZero ? 0 : 90;
}

std::optional<std::string> handToStore(const foundation::Json& result)
{
    if (result.is_string())
        return result.get<std::string>();
    return std::nullopt;
}

// Text selects -1, the value of the "Fit" entry in `deviceScaleEntries`; other values pass
// unchanged.
foundation::Json scaleValueToSelect(const foundation::Json& value)
{
    if (value.is_string())
        return -1;
    return value;
}

} // namespace app::actions
