#pragma once
// The one reader of the data-collection switch "NRDataCollectionDisabled". The application's
// start-up and both analytics clients ask it, so that a value one of them takes as "off" is "off"
// for all of them. It is its own small library: the application core links it without the clients.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

namespace analytics {

inline constexpr const char* kDataCollectionDisabledKey = "NRDataCollectionDisabled";

// True for a value that switches collection off: true, a non-zero number, or the text "YES",
// "true" or "1" in any letter case with any surrounding white space. Anything else (false, 0, "NO",
// other text, null, lists, objects) leaves collection on.
bool switchesCollectionOff(const foundation::Json& value);

// The switch as the application's information dictionary sets it.
bool dataCollectionDisabledInBundle(const foundation::Bundle& bundle);

// True when the user defaults or the information dictionary switch collection off.
bool dataCollectionDisabled(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle);

} // namespace analytics
