# The installed notices carry every component the interface build bundled.
if(TARGET tallyleaf AND NOT TALLYLEAF_DEV_SERVER)
  add_test(NAME Packaging.NoticesCoverBundle
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_notices.py
                   ${CMAKE_SOURCE_DIR}/ui/dist/licences.json ${CMAKE_SOURCE_DIR}/ui/dist ${CMAKE_BINARY_DIR})
endif()

# The Flatpak manifest as far as it can be read without its runtime.
find_program(FLATPAK_BUILDER flatpak-builder)
if(FLATPAK_BUILDER)
  add_test(NAME Packaging.FlatpakManifestReads
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_flatpak_manifest.sh
                   ${CMAKE_SOURCE_DIR}/packaging/flatpak/app.tallyleaf.desktop.yml)
endif()

# The tarball's install script: install, update in place, uninstall.
if(TARGET tallyleaf AND NOT TALLYLEAF_DEV_SERVER)
  add_test(NAME Packaging.UserInstall
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_user_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(Packaging.UserInstall PROPERTIES TIMEOUT 600)
endif()
