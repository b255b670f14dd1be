# Printer configuration, printer-text encoding (WHATWG GBK / gb18030) and the receipt builder.

# The encoder's lookup tables are generated from the standard's index files at build time.
# A cross build (the Windows compile check) cannot run a generator built for the target: it
# names one built for the host with VANTREL_HOST_GB18030_GEN.
set(VANTREL_HOST_GB18030_GEN "" CACHE FILEPATH "Host-built gb18030 table generator (cross builds)")
if(CMAKE_CROSSCOMPILING AND VANTREL_HOST_GB18030_GEN)
  set(VANTREL_GB18030_GEN_COMMAND ${VANTREL_HOST_GB18030_GEN})
else()
  add_executable(vantrel_gb18030_gen ${CMAKE_CURRENT_SOURCE_DIR}/gen/gb18030_table_gen.cpp)
  set(VANTREL_GB18030_GEN_COMMAND vantrel_gb18030_gen)
endif()
set(VANTREL_GB18030_TABLES ${CMAKE_CURRENT_BINARY_DIR}/gb18030_tables.cpp)
add_custom_command(
  OUTPUT ${VANTREL_GB18030_TABLES}
  COMMAND ${VANTREL_GB18030_GEN_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR}/data/index-gb18030.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/data/index-gb18030-ranges.txt ${VANTREL_GB18030_TABLES}
  DEPENDS ${VANTREL_GB18030_GEN_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR}/data/index-gb18030.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/data/index-gb18030-ranges.txt
  COMMENT "Generating the gb18030 lookup tables"
  VERBATIM)

add_library(vantrel_receipt STATIC
  ${VANTREL_GB18030_TABLES}
  ${CMAKE_CURRENT_SOURCE_DIR}/gb_encoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/receipt_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clock_time.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/amount_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unicode_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dish_block.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/receipt_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_config.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_config_json.cpp)
target_include_directories(vantrel_receipt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantrel_receipt PUBLIC vantrel_common vantrel_json vantrel_model fmt::fmt ICU::uc)
