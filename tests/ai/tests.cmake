# The AI tests talk only to the provider stand-in, which needs the test-only
# endpoint override; without it they are not built at all.
if(TALLYLEAF_TEST_HOOKS)
  pkg_check_modules(AI_TEST_CURL REQUIRED IMPORTED_TARGET libcurl)
  add_executable(ai_tests
    ai/chat_test.cpp
    ai/host_stream_test.cpp
    ai/keys_test.cpp
    ai/overlap_test.cpp
    ai/reply_line_test.cpp
    ai/rules_test.cpp
    ai/safety_test.cpp
    support/provider_standin.cpp
  )
  target_link_libraries(ai_tests PRIVATE tallyleaf_services tallyleaf_test_support GTest::gtest_main
                        PkgConfig::AI_TEST_CURL)
  target_compile_definitions(ai_tests PRIVATE
    TALLYLEAF_PROVIDER_STANDIN="${CMAKE_CURRENT_SOURCE_DIR}/support/provider_standin.py")
  # One secret store for the whole run: tests that save keys take turns.
  gtest_discover_tests(ai_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RESOURCE_LOCK secret_store)
endif()
# Study generation runs the stand-in `claude` through a real login shell.
tallyleaf_test(study_tests ai/study_generation_test.cpp)
target_compile_definitions(study_tests PRIVATE
  TALLYLEAF_CLAUDE_STANDIN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/support/claude-standin")
# Whether the login shell finds `claude`, with the same stand-in.
tallyleaf_test(claude_probe_tests ai/claude_probe_test.cpp)
target_compile_definitions(claude_probe_tests PRIVATE
  TALLYLEAF_CLAUDE_STANDIN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/support/claude-standin")
