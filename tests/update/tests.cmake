# Signed updates: keys and signatures are made by the tests with libsodium.
pkg_check_modules(UPDATE_TEST_SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_executable(update_tests
  update/minisign_test.cpp
  update/manifest_test.cpp
  support/minisign_signer.cpp
)
target_link_libraries(update_tests PRIVATE tallyleaf_update tallyleaf_test_support GTest::gtest_main
                      PkgConfig::UPDATE_TEST_SODIUM)
gtest_discover_tests(update_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
