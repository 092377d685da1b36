# Fuzz targets of the feed readers: the XML tokenizer (with the encodings),
# the RSS, Atom and JSON Feed readers (with detection) and the character
# reference decoders. Seeds in fuzz/corpus/<name>/.
qv_add_fuzzer(feed_xml_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_xml_fuzz.cpp LIBS qv_feed)
qv_add_fuzzer(feed_rss_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_rss_fuzz.cpp LIBS qv_feed)
qv_add_fuzzer(feed_atom_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_atom_fuzz.cpp LIBS qv_feed)
qv_add_fuzzer(feed_json_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_json_fuzz.cpp LIBS qv_feed)
qv_add_fuzzer(feed_charref_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_charref_fuzz.cpp LIBS qv_feed)
