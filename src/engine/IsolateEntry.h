#pragma once
// One entry into a V8 isolate: locks the isolate for this thread, enters it, opens a handle scope
// and, when asked, enters a context, in that order; it leaves them in the reverse order when it
// ends. Every call into V8 goes through one, so no call can forget a step or take them in another
// order. An entry may be nested in another of the same isolate (a function a running script calls
// back): V8 counts the repeated lock and entry, and the inner handle scope frees its own handles.
// Lives on the stack only, like V8's own scopes.

#include <v8.h>

#include <cstddef>
#include <optional>

namespace engine {

class IsolateEntry {
public:
    // Locks and enters `isolate` and opens a handle scope; enters no context.
    explicit IsolateEntry(v8::Isolate* isolate) : m_locker(isolate), m_isolateScope(isolate), m_handleScope(isolate) {}
    // The same, then enters `context`, whose handle lives in this entry's handle scope.
    IsolateEntry(v8::Isolate* isolate, const v8::Eternal<v8::Context>& context) : IsolateEntry(isolate)
    {
        enterContext(context.Get(isolate));
    }
    IsolateEntry(const IsolateEntry&) = delete;
    IsolateEntry& operator=(const IsolateEntry&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    // Enters `context` until the entry ends: for a context made inside the entry. Once per entry.
    void enterContext(v8::Local<v8::Context> context)
    {
        m_context = context;
        m_contextScope.emplace(context);
    }
    // The context entered; empty when there is none.
    v8::Local<v8::Context> context() const { return m_context; }

private:
    // Declared in the order of entry: members are made in this order and destroyed in the reverse.
    v8::Locker m_locker;
    v8::Isolate::Scope m_isolateScope;
    v8::HandleScope m_handleScope;
    v8::Local<v8::Context> m_context;
    std::optional<v8::Context::Scope> m_contextScope;
};

} // namespace engine
