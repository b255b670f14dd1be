# The print spooler and the command-line print tool: the neutral parts, and the implementation
# of the platform being built for.
add_library(vantrel_os_printing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/spooler_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spooler_wide_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_tool_common.cpp)
if(WIN32)
  target_sources(vantrel_os_printing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/spooler_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/print_tool_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/print_tool_temp_file_windows.cpp)
  target_link_libraries(vantrel_os_printing PUBLIC winspool)
else()
  target_sources(vantrel_os_printing PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/spooler_cups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/print_tool_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/print_tool_temp_file.cpp)
  target_include_directories(vantrel_os_printing PRIVATE ${CUPS_INCLUDE_DIR})
  target_link_libraries(vantrel_os_printing PRIVATE ${CUPS_LIBRARY})
endif()
target_link_libraries(vantrel_os_printing PUBLIC vantrel_common)
