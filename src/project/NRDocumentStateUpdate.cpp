#include "project/NRDocumentStateUpdate.h"

#include <algorithm>
#include <filesystem>

namespace app {

using foundation::Json;

namespace {

int64_t notBelowZero(int64_t value) { return std::max<int64_t>(0, value); }

// Adds without overflowing at the top: a position the compiler sent as the largest integer stays
// the largest integer.
int64_t plusOne(int64_t value) { return value == INT64_MAX ? value : notBelowZero(value + 1); }
int64_t minusOne(int64_t value) { return value == INT64_MIN ? 0 : notBelowZero(value - 1); }

NRDocumentStateUpdate errorUpdate(const char* type, std::string message, int64_t lineIndex, int64_t columnIndex)
{
    NRDocumentStateUpdate update;
    update.state = NRDocumentStateError;
    update.type = type;
    update.message = std::move(message);
    update.lineIndex = foundation::LineIndex(lineIndex);
    update.columnIndex = foundation::Utf16Offset(columnIndex);
    return update;
}

std::optional<std::string> optionalString(const Json& json, const char* key)
{
    const Json* value = foundation::member(json, key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

// A number of a report as a position: below zero it is zero, beyond the largest integer it is the
// largest integer, whether it came as an integer or as a fraction (cut towards zero). A fraction is
// clamped before it is converted: converting one outside the integers' range is undefined.
int64_t index(const Json& json, const char* key)
{
    const Json* value = foundation::member(json, key);
    if (!value || !value->is_number())
        return 0;
    if (value->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), INT64_MAX));
    if (value->is_number_integer())
        return notBelowZero(value->get<int64_t>());
    const double number = value->get<double>();
    if (!(number > 0))
        return 0;
    // 2^63, exactly representable; every double below it converts.
    if (number >= 9223372036854775808.0)
        return INT64_MAX;
    return static_cast<int64_t>(number);
}

} // namespace

NRDocumentStateUpdate NRDocumentStateUpdate::success(double duration, uint64_t clientCodeId)
{
    NRDocumentStateUpdate update;
    update.duration = duration;
    update.clientCodeId = clientCodeId;
    return update;
}

NRDocumentStateUpdate NRDocumentStateUpdate::syntaxError(std::string message, int64_t firstLine, int64_t firstColumn)
{
    return errorUpdate(kStateTypeSyntax, std::move(message), plusOne(firstLine), plusOne(firstColumn));
}

NRDocumentStateUpdate NRDocumentStateUpdate::runtimeError(std::string message, int64_t lineNumber, int64_t columnNumber)
{
    return errorUpdate(kStateTypeRuntime, std::move(message), minusOne(lineNumber), minusOne(columnNumber));
}

NRDocumentStateUpdate NRDocumentStateUpdate::moduleError(const std::string& builderMessage, int64_t line)
{
    std::string text = builderMessage;
    size_t firstBreak = text.find('\n');
    if (firstBreak != std::string::npos) {
        std::string firstLine = text.substr(0, firstBreak);
        size_t secondBreak = text.find('\n', firstBreak + 1);
        std::string secondLine = text.substr(firstBreak + 1, secondBreak == std::string::npos ? std::string::npos : secondBreak - firstBreak - 1);
        text = std::filesystem::path(firstLine).filename().string() + " near '" + secondLine + "'";
    }
    return errorUpdate(kStateTypeModule, "ModuleBuildError: " + text, notBelowZero(line), 0);
}

Json NRDocumentStateUpdate::toJson() const
{
    Json json = {
        { "state", state },
        { "lineIndex", lineIndex.value },
        { "columnIndex", columnIndex.value },
        { "clientCodeId", clientCodeId },
    };
    if (type)
        json["type"] = *type;
    if (duration)
        json["duration"] = *duration;
    if (message)
        json["message"] = *message;
    return json;
}

NRDocumentStateUpdate NRDocumentStateUpdate::fromJson(const Json& json)
{
    NRDocumentStateUpdate update;
    update.type = optionalString(json, "type");
    update.state = optionalString(json, "state").value_or("");
    if (const Json* duration = foundation::member(json, "duration"); duration && duration->is_number())
        update.duration = duration->get<double>();
    update.lineIndex = foundation::LineIndex(index(json, "lineIndex"));
    update.columnIndex = foundation::Utf16Offset(index(json, "columnIndex"));
    update.message = optionalString(json, "message");
    update.clientCodeId = static_cast<uint64_t>(index(json, "clientCodeId"));
    return update;
}

void NRDocumentStateUpdate::post(const void* document) const
{
    foundation::NotificationCenter::defaultCenter().post(NRDocumentStateUpdateNotification, document, Json { { "update", toJson() } });
}

std::optional<NRDocumentStateUpdate> NRDocumentStateUpdate::fromNotification(const foundation::Notification& notification)
{
    const Json* update = foundation::member(notification.userInfo, "update");
    if (!update || !update->is_object())
        return std::nullopt;
    return fromJson(*update);
}

} // namespace app
