#pragma once
// What every HTTP request through libsoup does the same way: the body and extra headers put on a
// message, and the outcome of a send read back into an HttpResponse.

#include "platform/foundation/HttpClient.h"

#include <libsoup/soup.h>

#include <string>

namespace foundation {

// Sends `body` (its Content-Length known from the bytes) as `contentType`, with each of `headers`
// replacing any value the message already has under that name.
void setRequestBody(SoupMessage* message, const std::string& body, const std::string& contentType, const HttpClient::Headers& headers);

// The response of a finished send: the transport error when `error` is set (the error is cleared),
// otherwise the message's status and the bytes read. Takes over `reply`, which may be null.
HttpResponse responseFromSend(SoupMessage* message, GBytes* reply, GError*& error);

} // namespace foundation
