tallyleaf_test(terminal_tests
  terminal/utf8_stream_test.cpp
  terminal/pty_session_test.cpp
  terminal/pty_commands_test.cpp
)
