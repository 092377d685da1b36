# The date readers. The binary runs once with the inherited TZ and once per
# zone below; the suites about a local zone skip unless the process runs in it.
qv_add_test(dates_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dates_test.cpp LIBS qv_dates date::date-tz)
foreach(zone UTC Europe/Moscow America/New_York)
  string(REGEX REPLACE "[^A-Za-z]" "_" tag "${zone}")
  gtest_discover_tests(dates_test TEST_PREFIX "tz_${tag}." DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "TZ=${zone}" TIMEOUT 600)
endforeach()
