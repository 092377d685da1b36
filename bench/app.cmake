# The run's own stages (fetch over loopback HTTP, item preparation in place
# and ahead, the sinks' writes): bench/app_bench.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
qv_add_bench(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS qv_app PkgConfig::HTTPLIB)
