# The window's rules that need no window: asset scope, ranges, content types,
# the painter, and the media route on real loopback sockets.
if(TALLYLEAF_BUILD_APP)
  tallyleaf_test(app_tests app/asset_scope_test.cpp app/dropped_uris_test.cpp app/media_server_test.cpp
                 app/painter_test.cpp)
  target_link_libraries(app_tests PRIVATE tallyleaf_window_rules tallyleaf_media)
endif()
