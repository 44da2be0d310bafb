tallyleaf_test(base_tests base/text_test.cpp)
