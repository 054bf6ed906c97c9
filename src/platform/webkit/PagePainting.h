#pragma once
// Where web processes paint their pages: on the GPU through OpenGL (WebKit's default) or with
// Skia on the CPU. WebKit reads the choice from the environment each web process inherits, so the
// application makes it once, first thing in `main`, before any thread or web process starts.
//
// Without a GPU render node the OpenGL WebKit gets is a software renderer: it paints no faster
// than Skia's CPU painting, and keeps every painted tile a second time in its own textures and
// thread arenas, about 50 MiB for each project window's web process. Such machines paint on the
// CPU; machines with a GPU keep WebKit's default, and a choice the user made in the environment
// (WEBKIT_SKIA_ENABLE_CPU_RENDERING, either way) always stands.

#include <filesystem>

namespace webkit {

// Whether `driFolder` holds a DRM render node ("renderD128" and on), through which a GPU renders
// off-screen. Display-only nodes ("card0") do not count.
bool hasGpuRenderNode(const std::filesystem::path& driFolder = "/dev/dri");

// Whether pages should be painted on the CPU: the user's WEBKIT_SKIA_ENABLE_CPU_RENDERING when
// set (`userChoice`, "0" meaning no), otherwise yes when OpenGL is forced to software
// (`softwareGl`: LIBGL_ALWAYS_SOFTWARE set and not "0") or there is no render node.
bool paintsPagesOnCpu(const char* userChoice, const char* softwareGl, bool hasRenderNode);

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for the web processes to come when `paintsPagesOnCpu`
// says so for this machine. Changes the environment: call while the process has one thread.
void choosePagePainting();

// Whether the web processes started from now on paint on the CPU: WEBKIT_SKIA_ENABLE_CPU_RENDERING
// as WebKit reads it (set, and not "0"), whoever set it.
bool pagesPaintOnCpu();

} // namespace webkit
