# Date reader throughput: bench/dates_bench.
qv_add_bench(dates_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dates_bench.cpp LIBS qv_dates)
