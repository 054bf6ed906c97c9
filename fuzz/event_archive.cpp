// The event client's archive files: any bytes are an archive or refused, never a crash; what is
// read writes back to bytes that read back the same, and turns into a batch for sending.
#include "FuzzSupport.h"
#include "analytics/MixpanelArchive.h"
#include "analytics/MixpanelValues.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The format line first, so that the mutations reach the CBOR reader.
    const std::string bytes = "vorlen-event-archive-2\n" + std::string(fuzz::textOf(data, size));
    const std::optional<foundation::Json> value = analytics::deserializeArchive(bytes);
    if (!value)
        return 0;
    const std::string written = analytics::serializeArchive(*value);
    const std::optional<foundation::Json> again = analytics::deserializeArchive(written);
    fuzz::check(again.has_value());
    fuzz::check(analytics::serializeArchive(*again) == written);
    // Whatever was read can be sent: the batch's text is base64, percent-escaped.
    const std::string sent = analytics::encodeAPIData(foundation::Json::array({ *value }));
    fuzz::check(sent.find('=') == std::string::npos && sent.find('+') == std::string::npos);
    return 0;
}
