#pragma once
// The text of a bundled script (the CoffeeScript compiler, the inferencer), kept once per process
// and shared, read-only, by every engine that runs it. An engine's heap refers to this one copy
// through an external string instead of holding a copy of its own, so a project window's engine
// does not carry its own 0.4 MiB of compiler source.

#include <v8.h>

#include <memory>
#include <string>

namespace engine {

class ScriptSource {
public:
    explicit ScriptSource(std::string text);
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    const std::string& text() const { return m_text; }
    // Whether every byte is below 0x80: such text is the same in UTF-8 and in V8's one-byte form.
    bool isAscii() const { return m_isAscii; }

    // The process's copy of the script known as `key` (its file's path) with this text: the copy
    // made earlier when its text is the same, else a new one, which later calls then share (a
    // changed file gets a copy of its own; engines running the old text keep theirs).
    static std::shared_ptr<const ScriptSource> shared(const std::string& key, std::string text);

    // `source` as a string of `isolate`, which must be entered: an external string over the shared
    // text when it is ASCII (V8 keeps the string's characters where they are, and the string keeps
    // the source alive until V8 lets go of it), else a copy decoded from UTF-8. Empty when V8
    // cannot make a string that long.
    static v8::MaybeLocal<v8::String> toV8(v8::Isolate* isolate, const std::shared_ptr<const ScriptSource>& source);

private:
    std::string m_text;
    bool m_isAscii;
};

} // namespace engine
