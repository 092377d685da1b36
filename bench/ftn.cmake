# FTN packet writing against plain write() of the same bytes: bench/ftn_bench.
qv_add_bench(ftn_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftn_bench.cpp LIBS ftn)
