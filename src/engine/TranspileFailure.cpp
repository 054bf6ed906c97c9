/*
 * Reads a failure's message and position independently, so an unusable one leaves the other
 * intact.
 */
#include "engine/TranspileFailure.h"

namespace engine {

TranspileFailure TranspileFailure::from(const foundation::Json& failure)
{
    TranspileFailure result;
    if (const auto* message = foundation::member(failure, "message"); message && message->is_string())
        result.message = message->get<std::string>();
    const auto* location = foundation::member(failure, "location");
    const auto* line = location ? foundation::member(*location, "first_line") : nullptr;
    const auto* column = location ? foundation::member(*location, "first_column") : nullptr;
    if (line && column && line->is_number_integer() && column->is_number_integer() && line->get<int64_t>() >= 0
        && column->get<int64_t>() >= 0)
        result.location = Position { line->get<int64_t>(), column->get<int64_t>() };
    return result;
}

} // namespace engine
