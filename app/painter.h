#pragma once
// Which of WebKit's painters the window asks for.
#include <filesystem>

namespace tl::app {

// True when `dri` holds a GPU render node (renderD*), the device WebKit's
// GPU painting runs on.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Without a render node WebKit would paint through a software GL driver,
// which draws the interface several times slower than Skia's CPU painter.
// Asks for the CPU painter then, unless the user chose one already. Call
// before anything of WebKit starts: its web process reads the environment.
void prefer_cpu_painting_without_gpu();

}  // namespace tl::app
