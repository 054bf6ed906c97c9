#pragma once
// Hands back to the system the memory the C library keeps after it has been freed. glibc keeps
// freed memory mapped in the arena of the thread that used it, for that thread's next allocation;
// after a large release (a project window and all it held, spread over the threads that served
// it) those pages are the process's size for nothing.

namespace foundation {

// Soon, off the main thread, the C library's free pages are handed back; calls made meanwhile
// share that one pass. The pass waits a second, so that what the release set going on later
// turns of the main loop (the toolkit and the web engine take a window down in steps) is freed
// before it.
void returnFreedMemorySoon();

} // namespace foundation
