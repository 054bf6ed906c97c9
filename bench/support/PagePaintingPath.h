#pragma once
// The painting path that the web processes of a benchmark's programs take, in words for the
// benchmark's output. The programs (the application and the bare references alike) make their
// choice with webkit::choosePagePainting() first thing in `main`, from the environment they
// inherit from the benchmark and from this machine's devices: asking the same question here, with
// the same environment, gives the same answer.

#include "platform/webkit/PagePainting.h"

#include <cstdlib>
#include <string>

namespace benchsupport {

inline std::string pagePaintingPath()
{
    const char* userChoice = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    const char* softwareGl = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const bool renderNode = webkit::hasGpuRenderNode();
    const bool cpu = webkit::paintsPagesOnCpu(userChoice, softwareGl, renderNode);
    std::string why;
    if (userChoice)
        why = std::string("WEBKIT_SKIA_ENABLE_CPU_RENDERING=") + userChoice + " in the environment";
    else if (softwareGl && cpu)
        why = "OpenGL forced to software";
    else
        why = renderNode ? "a GPU render node" : "no GPU render node";
    return std::string(cpu ? "pages painted on the CPU (Skia)" : "pages painted on the GPU (OpenGL)") + ", " + why;
}

} // namespace benchsupport
