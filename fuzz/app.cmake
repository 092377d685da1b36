qv_add_fuzzer(app_config_fuzz SOURCES app_config_fuzz.cpp LIBS qv_config)
