tallyleaf_test(search_tests
  search/query_test.cpp
  search/extract_test.cpp
  search/search_host_test.cpp
)
