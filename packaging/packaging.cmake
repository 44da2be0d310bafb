# Installation layout and the packages: a .deb (CPack) and a per-user tarball
# (scripts/package.sh). Binaries are stripped when packed.
include(GNUInstallDirs)

# Who ships it and under which licence. The defaults describe an unreleased,
# all-rights-reserved build; a release sets them on the cmake command line.
set(TALLYLEAF_PACKAGE_MAINTAINER "Tallyleaf developers <maintainers@tallyleaf.app>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
set(TALLYLEAF_PACKAGE_COPYRIGHT "2026 The Tallyleaf developers"
    CACHE STRING "Copyright line of debian/copyright")
set(TALLYLEAF_PACKAGE_LICENSE "LicenseRef-proprietary"
    CACHE STRING "SPDX licence of the product (AppStream metainfo, debian/copyright)")
set(TALLYLEAF_PACKAGE_LICENSE_FILE ""
    CACHE FILEPATH "Full text of that licence for debian/copyright; empty: all rights reserved")

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_appid app.tallyleaf.desktop)

if(TARGET tallyleaf)
  install(TARGETS tallyleaf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS tallyleaf-page LIBRARY DESTINATION ${TALLYLEAF_EXTENSIONS_DIR})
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
# The file types the program opens, and their icons.
install(FILES ${_pkg}/${_appid}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${_appid}.xml)
foreach(kind doc slides graph)
  install(FILES ${_pkg}/icons/mimetypes/application-x-tallyleaf-${kind}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
endforeach()

# debian/copyright: the licence's full text as a DEP-5 paragraph (each line
# indented, empty lines as " .").
if(TALLYLEAF_PACKAGE_LICENSE STREQUAL "LicenseRef-proprietary")
  set(_copyright_license "proprietary")
else()
  set(_copyright_license "${TALLYLEAF_PACKAGE_LICENSE}")
endif()
if(TALLYLEAF_PACKAGE_LICENSE_FILE)
  file(READ "${TALLYLEAF_PACKAGE_LICENSE_FILE}" _text)
  string(STRIP "${_text}" _text)
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" _text "${_text}")
  string(REGEX REPLACE "\n" "\n " _copyright_text " ${_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TALLYLEAF_PACKAGE_LICENSE_FILE}")
else()
  set(_copyright_text " All rights reserved.")
endif()
configure_file(${_pkg}/debian/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright.head @ONLY)

# The bundled components' paragraphs and the plain-text notices come from the
# licences the interface build collected from what it bundled.
set(_copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
set(_notices ${CMAKE_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt)
if(TARGET tallyleaf AND NOT TALLYLEAF_DEV_SERVER)
  find_program(NODE node REQUIRED)
  add_custom_command(OUTPUT ${_copyright} ${_notices}
    COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/scripts/write-notices.mjs ${CMAKE_SOURCE_DIR}/ui/dist/licences.json
            ${CMAKE_BINARY_DIR}/packaging/copyright.head ${_copyright} ${_notices}
    DEPENDS ${CMAKE_BINARY_DIR}/app/ui-dist.stamp ${CMAKE_BINARY_DIR}/packaging/copyright.head
            ${CMAKE_SOURCE_DIR}/scripts/write-notices.mjs
    COMMENT "Writing the third-party notices" VERBATIM)
  set(_doc_files ${_copyright} ${_notices})
else()
  configure_file(${_pkg}/debian/copyright.in ${_copyright} @ONLY)
  set(_doc_files ${_copyright})
endif()

# Debian wants its changelog compressed reproducibly (gzip -9n).
configure_file(${_pkg}/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(tallyleaf_package_docs ALL DEPENDS ${_changelog} ${_doc_files})
if(TARGET tallyleaf AND NOT TALLYLEAF_DEV_SERVER)
  add_dependencies(tallyleaf_package_docs tallyleaf)
endif()
install(FILES ${_doc_files} ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallyleaf)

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
