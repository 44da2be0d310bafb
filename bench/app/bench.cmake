# The window's benchmarks: a bare WebKitGTK window as the baseline and a
# probe that times a program to its first real paint (see window.bench.mjs).
if(TALLYLEAF_BUILD_APP)
  pkg_check_modules(APP_BENCH_X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(APP_BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.c)
  target_link_libraries(bench_bare_window PRIVATE PkgConfig::APP_BENCH_WEBKIT)
  add_executable(bench_paint_probe ${CMAKE_CURRENT_LIST_DIR}/paint_probe.c)
  target_link_libraries(bench_paint_probe PRIVATE PkgConfig::APP_BENCH_X11)
endif()
