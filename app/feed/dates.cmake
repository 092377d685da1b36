# The date readers: the lenient feed date reader, the six-form re-read and
# the timestamp file's form (app/feed/dates.h).
add_library(qv_dates STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dates_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dates_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dates_tzrule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dates_zone.cpp)
target_link_libraries(qv_dates PUBLIC qv_base PRIVATE fmt::fmt date::date-tz)
