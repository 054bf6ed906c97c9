#pragma once
// Counts the passes of the main context's loop while it exists: GLib asks every attached source to
// prepare once per pass, so a loop that sleeps until something happens takes few passes and a
// loop that polls takes many.

#include <glib.h>

class MainLoopPassCounter {
public:
    MainLoopPassCounter()
    {
        static GSourceFuncs funcs {
            [](GSource* source, gint* timeout) -> gboolean {
                ++*reinterpret_cast<Source*>(source)->passes;
                *timeout = -1;
                return FALSE;
            },
            nullptr, nullptr, nullptr, nullptr, nullptr,
        };
        m_source = g_source_new(&funcs, sizeof(Source));
        reinterpret_cast<Source*>(m_source)->passes = &m_passes;
        g_source_attach(m_source, g_main_context_default());
    }
    ~MainLoopPassCounter()
    {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }
    MainLoopPassCounter(const MainLoopPassCounter&) = delete;
    MainLoopPassCounter& operator=(const MainLoopPassCounter&) = delete;

    int passes() const { return m_passes; }

private:
    struct Source {
        GSource base;
        int* passes;
    };
    GSource* m_source = nullptr;
    int m_passes = 0;
};
