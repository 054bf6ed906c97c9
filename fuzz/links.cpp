// "vorlen://" links from web pages: any text gets a web address, a kind, and for archives a file
// name that stays one entry of the Downloads folder; a gist reference has a user and an id of more
// than nine characters.
#include "FuzzSupport.h"
#include "app/LinkGrammar.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string link(fuzz::textOf(data, size));
    const std::string address = app::webAddressForLink(link);
    // The replacement can never make a new "vorlen://" across its ends.
    fuzz::check(address.find("vorlen://") == std::string::npos);
    const app::LinkKind kind = app::classifyWebAddress(address, "gist.github.com");
    fuzz::check((kind == app::LinkKind::Zip) == (address.size() >= 4 && address.substr(address.size() - 4) == ".zip"));

    const std::string name = app::archiveFileName(address);
    fuzz::check(!name.empty() && name != "." && name != "..");
    fuzz::check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);

    if (const auto reference = app::gistReference(address)) {
        fuzz::check(reference->id.size() > 9 && !reference->user.empty());
        fuzz::check(reference->id.find('/') == std::string::npos && reference->user.find('/') == std::string::npos);
    }
    return 0;
}
