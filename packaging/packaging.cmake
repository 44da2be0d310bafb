# Installation layout and the packages: a .deb (CPack) and a per-user tarball
# (scripts/package.sh). Binaries are stripped when packed.
include(GNUInstallDirs)

set(TALLYLEAF_PACKAGE_MAINTAINER "Tallyleaf developers <maintainers@tallyleaf.app>"
    CACHE STRING "Maintainer named in the Debian package")

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_appid app.tallyleaf.desktop)

if(TARGET tallyleaf)
  install(TARGETS tallyleaf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS tallyleaf-core RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${_pkg}/${_appid}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_pkg}/${_appid}.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/${_appid}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${_appid}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${_pkg}/icons/tallyleaf-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${_appid}.png)
endforeach()
install(FILES ${_pkg}/icons/tallyleaf.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${_appid}.svg)

# Debian wants its changelog compressed reproducibly (gzip -9n).
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nc ${_pkg}/debian/changelog > ${_changelog}
  DEPENDS ${_pkg}/debian/changelog VERBATIM)
add_custom_target(tallyleaf_package_docs ALL DEPENDS ${_changelog})
install(FILES ${_pkg}/debian/copyright ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallyleaf)

set(CPACK_PACKAGE_NAME tallyleaf)
set(CPACK_PACKAGE_VENDOR "Tallyleaf")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local dashboard for coursework")
set(CPACK_PACKAGE_DESCRIPTION "Tallyleaf keeps everything a student has due on one page: a calendar,\na to-do list, documents, slides and graphs, a terminal and an AI study\nassistant, all of it in one ordinary folder on the student's own computer.")
set(CPACK_PACKAGE_CONTACT ${TALLYLEAF_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALLYLEAF_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves; the secret store is
# a service on the session bus, so it is only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
