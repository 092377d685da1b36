# Fuzz targets of the renderer (HTML in, text out) and of the table drawer
# (cell lists in, drawing out). Seeds in fuzz/corpus/<name>/.
qv_add_fuzzer(render_html_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_html_fuzz.cpp LIBS qv_render)
qv_add_fuzzer(render_table_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_table_fuzz.cpp LIBS qv_render)
