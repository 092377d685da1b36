# The date readers on arbitrary bytes: fuzz/corpus/dates_fuzz/ holds the seeds.
qv_add_fuzzer(dates_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/dates_fuzz.cpp LIBS qv_dates)
