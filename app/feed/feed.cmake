# Feed fetching and reading (library qv_feed): detection, the XML tokenizer
# and encodings, the RSS/Atom/JSON Feed readers, character references, and
# the HTML rewriting of Atom text constructs.
add_library(qv_feed STATIC
  ${CMAKE_CURRENT_LIST_DIR}/atom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atom_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charref.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charref_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoding_labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rss.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_names.cpp)
target_link_libraries(qv_feed PUBLIC qv_dates qv_http qv_base
  PRIVATE qv_html fmt::fmt nlohmann_json::nlohmann_json ICU::uc ICU::data myhtml::myhtml)
