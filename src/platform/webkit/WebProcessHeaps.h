#pragma once
// How much freed memory the web processes' C library keeps for reuse. WebKit's compositor
// allocates and frees the buffers of the page's composited layers on every frame. With glibc's
// default trim threshold (128 KiB) each thread's heap hands the freed top back to the system
// after a frame, and the next frame faults the same pages in and clears them again: the frame
// after a program's run then often missed its display refresh. The web processes keep up to
// 16 MiB free at the top of each heap instead.
//
// glibc reads the threshold from the environment (MALLOC_TRIM_THRESHOLD_) when a process starts,
// and WebKit's processes inherit the application's environment, so the application sets it once,
// first thing in `main`; a value the user set stands. The application's own heap, set up before
// `main`, keeps the default, and so do the other programs it starts (foundation/ChildEnvironment.h).

namespace webkit {

inline constexpr const char* kWebProcessTrimThreshold = "16777216";

// Sets MALLOC_TRIM_THRESHOLD_ for the processes started from now on, unless it is set already.
// Changes the environment: call while the process has one thread.
void keepWebProcessHeapsForFrames();

} // namespace webkit
