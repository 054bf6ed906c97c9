/*
 * Clamps a JSON number at zero and has ICU format it for the default locale; a value that is not a
 * number becomes null.
 */
#include "app/NRRoundingValueTransformer.h"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace app {

foundation::Json NRRoundingValueTransformer::transformedValue(const foundation::Json& value) const
{
    if (!value.is_number())
        return nullptr;
    // The value is shown as a single-precision number, as the bound settings hold it.
    float number = std::max(0.0f, value.get<float>());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    // Without a formatter the text falls back to six decimals: 1.5 gives 1.500000.
    if (U_FAILURE(status) || !format)
        return std::to_string(number);
    format->setGroupingUsed(false);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(1);
    // ICU rounds half to even by default, which would turn 2.25 into 2.2 instead of 2.3.
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString text;
    format->format(double(number), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace app
