#include "engine/ScriptSource.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace engine {

namespace {

// The characters of an external string: V8 reads them in place and disposes of the resource (this
// object, and with it its hold on the source) when the string is collected or its isolate goes.
class SharedOneByteText final : public v8::String::ExternalOneByteStringResource {
public:
    explicit SharedOneByteText(std::shared_ptr<const ScriptSource> source) : m_source(std::move(source)) {}
    const char* data() const override { return m_source->text().data(); }
    size_t length() const override { return m_source->text().size(); }

private:
    std::shared_ptr<const ScriptSource> m_source;
};

} // namespace

ScriptSource::ScriptSource(std::string text)
    : m_text(std::move(text))
    , m_isAscii(std::all_of(m_text.begin(), m_text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
{
}

std::shared_ptr<const ScriptSource> ScriptSource::shared(const std::string& key, std::string text)
{
    // Process-wide and never destroyed: engines on their own threads may still ask while the
    // process exits.
    static std::mutex* mutex = new std::mutex;
    static auto* known = new std::map<std::string, std::shared_ptr<const ScriptSource>>;
    std::lock_guard lock(*mutex);
    std::shared_ptr<const ScriptSource>& slot = (*known)[key];
    if (!slot || slot->text() != text)
        slot = std::make_shared<const ScriptSource>(std::move(text));
    return slot;
}

v8::MaybeLocal<v8::String> ScriptSource::toV8(v8::Isolate* isolate, const std::shared_ptr<const ScriptSource>& source)
{
    const std::string& text = source->text();
    if (text.size() > static_cast<size_t>(v8::String::kMaxLength))
        return {};
    // An empty external string would be replaced by V8's own empty string at once.
    if (!source->isAscii() || text.empty())
        return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()));
    auto* resource = new SharedOneByteText(source);
    v8::MaybeLocal<v8::String> string = v8::String::NewExternalOneByte(isolate, resource);
    // On failure V8 has not taken the resource over.
    if (string.IsEmpty())
        delete resource;
    return string;
}

} // namespace engine
