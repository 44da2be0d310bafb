# Calendar feeds: reading, merging and writing iCalendar in-process; the
# commands through the real tallyleaf-core with a local HTTP feed server.
tallyleaf_test(calendar_tests
  calendar/ics_reader_test.cpp
  calendar/feed_merge_test.cpp
  calendar/ics_writer_test.cpp
  calendar/feed_commands_test.cpp
)
target_link_libraries(calendar_tests PRIVATE tallyleaf_calendar)
target_compile_definitions(calendar_tests PRIVATE
  TALLYLEAF_FEED_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/support/feed_server.py")
