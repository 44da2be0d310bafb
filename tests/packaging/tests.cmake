# The installed notices carry every component the interface build bundled.
if(TARGET tallyleaf AND NOT TALLYLEAF_DEV_SERVER)
  add_test(NAME Packaging.NoticesCoverBundle
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_notices.py
                   ${CMAKE_SOURCE_DIR}/ui/dist/licences.json ${CMAKE_SOURCE_DIR}/ui/dist ${CMAKE_BINARY_DIR})
endif()
