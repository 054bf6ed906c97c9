/*
 * Builds the preview's reports and carries them through the notification centre. The failure
 * factories first convert the positions they are given to the editor's numbering, with zero as the
 * floor, and then share one helper that fills in the error record. Posting and reading back use
 * the same user-info key, so the two must change together.
 */
#include "project/NRDocumentStateUpdate.h"

#include <algorithm>
#include <filesystem>

namespace app {

namespace {

// The user-info key the report travels under.
constexpr const char* kUpdateKey = "update";

int64_t notBelowZero(int64_t value) { return std::max<int64_t>(0, value); }

// Adds without overflowing at the top: a position the compiler sent as the largest integer stays
// the largest integer.
int64_t plusOne(int64_t value) { return value == INT64_MAX ? value : notBelowZero(value + 1); }
// The smallest integer is answered apart because subtracting from it would overflow. Otherwise 12
// gives 11, and both 1 and 0 give 0.
int64_t minusOne(int64_t value) { return value == INT64_MIN ? 0 : notBelowZero(value - 1); }

// Expects positions already converted and clamped. The duration stays empty and clientCodeId stays
// 0.
NRDocumentStateUpdate errorUpdate(const char* type, std::string message, int64_t lineNumber, int64_t columnNumber)
{
    NRDocumentStateUpdate update;
    update.state = NRDocumentStateError;
    update.type = type;
    update.message = std::move(message);
    update.lineIndex = foundation::LineNumber(lineNumber);
    update.columnIndex = foundation::ColumnNumber(columnNumber);
    return update;
}

} // namespace

NRDocumentStateUpdate NRDocumentStateUpdate::success(double duration, uint64_t clientCodeId)
{
    NRDocumentStateUpdate update;
    update.duration = duration;
    update.clientCodeId = clientCodeId;
    return update;
}

// A first line of 0 becomes 1, while -1 becomes 0, which marks no line.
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
        // For "src/a.coffee\nfoo bar\nmore" the breaks are at 12 and 20, so 7 characters are taken
        // and the text becomes "a.coffee near 'foo bar'". Without a second break the rest of the
        // text is taken.
        std::string secondLine = text.substr(firstBreak + 1, secondBreak == std::string::npos ? std::string::npos : secondBreak - firstBreak - 1);
        text = std::filesystem::path(firstLine).filename().string() + " near '" + secondLine + "'";
    }
    // The line is only clamped, not shifted as in the other two failures, and the column is always
    // 0.
    return errorUpdate(kStateTypeModule, "ModuleBuildError: " + text, notBelowZero(line), 0);
}

void NRDocumentStateUpdate::post(const void* document) const
{
    // The JSON user info stays empty, as the record travels in userObjects.
    foundation::Notification notification { NRDocumentStateUpdateNotification, document, foundation::Json::object(), {} };
    notification.userObjects.emplace(kUpdateKey, *this);
    foundation::NotificationCenter::defaultCenter().post(notification);
}

std::optional<NRDocumentStateUpdate> NRDocumentStateUpdate::fromNotification(const foundation::Notification& notification)
{
    const NRDocumentStateUpdate* update = notification.userObject<NRDocumentStateUpdate>(kUpdateKey);
    // Hands out a copy, so the result does not depend on the notification's lifetime.
    return update ? std::optional(*update) : std::nullopt;
}

} // namespace app
