add_library(qv_dates STATIC ${CMAKE_CURRENT_LIST_DIR}/dates_stub.cpp)
target_link_libraries(qv_dates PUBLIC qv_base)
