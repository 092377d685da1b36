# Feed reading benchmarks: cmake -DQV_BENCH=ON, then run bench/feed_bench.
qv_add_bench(feed_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_read.cpp LIBS qv_feed)
