// State reports of the preview: any JSON value reads as a report whose positions are never below
// zero and which writes and reads back unchanged; the reports made from the compiler's, the
// page's and the module builder's positions and texts keep to the same bounds.
#include "FuzzSupport.h"
#include "project/NRDocumentStateUpdate.h"

#include <limits>

using app::NRDocumentStateUpdate;

namespace {

void checkBounds(const NRDocumentStateUpdate& update)
{
    fuzz::check(update.lineIndex.value >= 0 && update.columnIndex.value >= 0);
}

bool sameReport(const NRDocumentStateUpdate& a, const NRDocumentStateUpdate& b)
{
    return a.type == b.type && a.state == b.state && a.duration == b.duration && a.lineIndex == b.lineIndex
        && a.columnIndex == b.columnIndex && a.message == b.message && a.clientCodeId == b.clientCodeId;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    // The module builder's message is plain text.
    checkBounds(NRDocumentStateUpdate::moduleError(std::string(text), static_cast<int64_t>(size) - 8));

    const std::optional<foundation::Json> json = foundation::parseJson(text);
    if (!json)
        return 0;
    const NRDocumentStateUpdate update = NRDocumentStateUpdate::fromJson(*json);
    checkBounds(update);
    const NRDocumentStateUpdate again = NRDocumentStateUpdate::fromJson(update.toJson());
    fuzz::check(sameReport(update, again));

    const foundation::Notification notification { "NRDocumentStateUpdateNotification", nullptr, foundation::Json { { "update", *json } } };
    const std::optional<NRDocumentStateUpdate> carried = NRDocumentStateUpdate::fromNotification(notification);
    fuzz::check(carried.has_value() == json->is_object());

    // The positions of the report, and the edges of the range, as the compiler and the page send them.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    for (int64_t position : { lowest, int64_t(-1), int64_t(0), highest, update.lineIndex.value, update.columnIndex.value }) {
        checkBounds(NRDocumentStateUpdate::syntaxError("", position, update.columnIndex.value));
        checkBounds(NRDocumentStateUpdate::runtimeError("", update.lineIndex.value, position));
    }
    return 0;
}
