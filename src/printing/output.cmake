# Printing output: printer discovery, spooler output with its fallbacks, the print routine and
# the printer commands.
add_library(vantrel_printing STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/order_print_commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/print_routine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_diagnostic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_discovery.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printer_list_commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/printing_commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sample_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/spooler_output.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/test_print.cpp)
target_include_directories(vantrel_printing PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantrel_printing PUBLIC vantrel_receipt vantrel_model vantrel_os_printing
                      vantrel_app vantrel_runtime ICU::uc)
