# The window's rules that need no window: asset scope, ranges, content types.
if(TARGET tallyleaf_window_rules)
  tallyleaf_test(app_tests app/asset_scope_test.cpp)
  target_link_libraries(app_tests PRIVATE tallyleaf_window_rules)
endif()
