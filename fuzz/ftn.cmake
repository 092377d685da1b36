# FTN library on arbitrary bytes; seeds in fuzz/corpus/<name>/.
qv_add_fuzzer(ftn_addr_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftn_addr_fuzz.cpp LIBS ftn)
qv_add_fuzzer(ftn_cp866_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftn_cp866_fuzz.cpp LIBS ftn)
qv_add_fuzzer(ftn_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ftn_message_fuzz.cpp LIBS ftn)
