# Renderer and table drawer benchmarks.
qv_add_bench(render_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp LIBS qv_render)
