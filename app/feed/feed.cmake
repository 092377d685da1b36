add_library(qv_feed STATIC ${CMAKE_CURRENT_LIST_DIR}/feed_stub.cpp)
target_link_libraries(qv_feed PUBLIC qv_dates qv_base)
