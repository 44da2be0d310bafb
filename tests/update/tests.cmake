# Signed updates: keys and signatures are made by the tests with libsodium;
# the updater is run against a local HTTPS server with its own certificate.
pkg_check_modules(UPDATE_TEST_SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(ZLIB REQUIRED)
set(_update_tests
  update/minisign_test.cpp
  update/manifest_test.cpp
  update/package_test.cpp
  update/updater_test.cpp
  support/minisign_signer.cpp
  support/update_server.cpp
)
add_executable(update_tests ${_update_tests})
target_link_libraries(update_tests PRIVATE tallyleaf_update tallyleaf_test_support GTest::gtest_main
                      PkgConfig::UPDATE_TEST_SODIUM ZLIB::ZLIB)
target_compile_definitions(update_tests PRIVATE
  TALLYLEAF_UPDATE_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/support/update_server.py"
  TALLYLEAF_USER_INSTALL_SCRIPT="${CMAKE_SOURCE_DIR}/packaging/user-install.sh")
gtest_discover_tests(update_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
