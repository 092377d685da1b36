# Tests of app/feed (feed fetching and reading) and app/html/html_serialize.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
qv_add_test(feed_charref_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/charref_test.cpp LIBS qv_feed)
qv_add_test(feed_xml_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_test.cpp LIBS qv_feed)
qv_add_test(feed_readers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rss_test.cpp ${CMAKE_CURRENT_LIST_DIR}/atom_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/json_feed_test.cpp
  LIBS qv_feed)
qv_add_test(feed_fetch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fetch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deferred_test.cpp ${CMAKE_CURRENT_LIST_DIR}/body_test.cpp LIBS qv_feed PkgConfig::HTTPLIB ZLIB::ZLIB)
