// State reports of the preview: the reports made from the compiler's, the page's and the module
// builder's positions and texts never hold a position below zero, and a report carried by a
// notification arrives as it was made.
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

// A number of the input as the page's bridge or the compiler sends a position: a whole number,
// cut to the 64-bit range; 0 when there is none.
int64_t position(const foundation::Json& json, const char* key)
{
    const foundation::Json* value = foundation::member(json, key);
    if (!value || !value->is_number())
        return 0;
    if (value->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), std::numeric_limits<int64_t>::max()));
    if (value->is_number_integer())
        return value->get<int64_t>();
    const double number = value->get<double>();
    if (!(number > -9.2e18 && number < 9.2e18))
        return 0;
    return static_cast<int64_t>(number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);
    // The module builder's message is plain text.
    const NRDocumentStateUpdate module = NRDocumentStateUpdate::moduleError(std::string(text), static_cast<int64_t>(size) - 8);
    checkBounds(module);

    // The report reaches its observers as it was made.
    foundation::Notification notification { app::NRDocumentStateUpdateNotification, nullptr, foundation::Json::object(), {} };
    notification.userObjects.emplace("update", module);
    const std::optional<NRDocumentStateUpdate> carried = NRDocumentStateUpdate::fromNotification(notification);
    fuzz::check(carried && sameReport(*carried, module));

    const std::optional<foundation::Json> json = foundation::parseJson(text);
    if (!json)
        return 0;
    // The positions of the input, and the edges of the range, as the compiler and the page send them.
    const int64_t line = position(*json, "lineIndex");
    const int64_t column = position(*json, "columnIndex");
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    for (int64_t edge : { lowest, int64_t(-1), int64_t(0), highest, line, column }) {
        checkBounds(NRDocumentStateUpdate::syntaxError("", edge, column));
        checkBounds(NRDocumentStateUpdate::syntaxError("", line, edge));
        checkBounds(NRDocumentStateUpdate::runtimeError("", line, edge));
        checkBounds(NRDocumentStateUpdate::runtimeError("", edge, column));
        checkBounds(NRDocumentStateUpdate::moduleError("", edge));
    }
    return 0;
}
