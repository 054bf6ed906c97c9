/*
 * Filters the compile information's layer sites down to well-formed places, moves the columns of
 * the first line, and embeds the result as a literal in a script for the page.
 */
#include "preview/LayerSites.h"

namespace preview {

using foundation::Json;

std::string layerSitesScript(const Json& info, size_t firstLineOffset)
{
    Json sites = Json::object();
    const Json* given = foundation::member(info, "layerSites");
    if (given && given->is_object()) {
        for (const auto& [line, places] : given->items()) {
            if (!places.is_array())
                continue;
            Json kept = Json::array();
            for (const Json& place : places) {
                // A malformed place is dropped alone; its line keeps the others.
                if (!place.is_array() || place.size() < 2 || place.size() > 3 || !place[0].is_number_integer() || !place[1].is_string()
                    || (place.size() == 3 && !place[2].is_string()))
                    continue;
                // With an offset of 40, column 5 of line "1" becomes 45, while column 5 of line
                // "2" stays 5.
                const int64_t column = place[0].get<int64_t>() + (line == "1" ? int64_t(firstLineOffset) : 0);
                Json site = Json::array({ column, place[1] });
                if (place.size() == 3)
                    site.push_back(place[2]);
                kept.push_back(std::move(site));
            }
            if (!kept.empty())
                sites[line] = std::move(kept);
        }
    }
    // The dump escapes non-ASCII characters, so the script text stays pure ASCII.
    return "(function (runtime) { if (runtime && typeof runtime.setLayerSites === 'function') runtime.setLayerSites("
        + sites.dump(-1, ' ', true) + "); })(window.VorlenDavuve && window.VorlenDavuve.runtime);";
}

} // namespace preview
