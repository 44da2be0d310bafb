# Needs the test-only endpoint override to reach the provider stand-in.
if(TALLYLEAF_TEST_HOOKS)
  pkg_check_modules(AI_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
  add_executable(ai_chunk_bench
    ${CMAKE_CURRENT_LIST_DIR}/chunk_overhead.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/provider_standin.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/python_server.cpp
  )
  target_link_libraries(ai_chunk_bench PRIVATE tallyleaf_core tallyleaf_platform PkgConfig::AI_BENCH_CURL)
  target_compile_definitions(ai_chunk_bench PRIVATE
    TALLYLEAF_PROVIDER_STANDIN="${CMAKE_SOURCE_DIR}/tests/support/provider_standin.py"
    TALLYLEAF_CORE_HOST_PATH="$<TARGET_FILE:tallyleaf-core>")
  add_dependencies(ai_chunk_bench tallyleaf-core)
endif()
