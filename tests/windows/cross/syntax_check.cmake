# Every Windows-only source file of the product (named *_windows.cpp, or holding a Windows branch)
# must at least compile with the cross compiler.
# The ones the build above does not compile (their libraries have no Windows build here) are
# checked with -fsyntax-only, so no Windows file can be left behind unchecked.
file(GLOB_RECURSE _windows_only CONFIGURE_DEPENDS
     ${VANTREL_ROOT}/src/*_windows.cpp ${VANTREL_ROOT}/src/*_win32.cpp
     ${VANTREL_ROOT}/src/*webview2*.cpp)
# Files of any other name with a Windows branch of their own.
file(GLOB_RECURSE _all_sources CONFIGURE_DEPENDS ${VANTREL_ROOT}/src/*.cpp)
foreach(file IN LISTS _all_sources)
  file(STRINGS ${file} _win_lines REGEX "^#[ \t]*if.*_WIN32")
  if(_win_lines)
    list(APPEND _windows_only ${file})
  endif()
endforeach()
list(REMOVE_DUPLICATES _windows_only)
list(SORT _windows_only)

set(_built)
foreach(target vantrel_common vantrel_json vantrel_runtime vantrel_model vantrel_os_base
               vantrel_os_system
               vantrel_os_printing vantrel_os_secrets vantrel_logging vantrel_commands
               vantrel_receipt vantrel_printing vantrel_app)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(s IN LISTS _sources)
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${_dir})
    list(APPEND _built ${s})
  endforeach()
endforeach()

set(VANTREL_WINDOWS_BUILT_FILES)
set(VANTREL_WINDOWS_SYNTAX_ONLY_FILES)
set(_stamps)
foreach(file IN LISTS _windows_only)
  if(file IN_LIST _built)
    list(APPEND VANTREL_WINDOWS_BUILT_FILES ${file})
    continue()
  endif()
  list(APPEND VANTREL_WINDOWS_SYNTAX_ONLY_FILES ${file})
  file(RELATIVE_PATH _rel ${VANTREL_ROOT} ${file})
  string(MAKE_C_IDENTIFIER ${_rel} _id)
  set(_stamp ${CMAKE_BINARY_DIR}/syntax-only/${_id}.ok)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra
            -Wno-missing-field-initializers -D_WIN32_WINNT=0x0601 -DWINVER=0x0601
            -DFMT_HEADER_ONLY -I${VANTREL_ROOT}/src -isystem ${VANTREL_HOST_INCLUDE}
            -isystem ${CMAKE_CURRENT_SOURCE_DIR}/../icu_shim ${file}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${file}
    COMMENT "Syntax check (Windows): ${_rel}"
    VERBATIM)
  list(APPEND _stamps ${_stamp})
endforeach()
add_custom_target(vantrel_windows_syntax_check ALL DEPENDS ${_stamps})

string(REPLACE ";" " " _b "${VANTREL_WINDOWS_BUILT_FILES}")
string(REPLACE ";" " " _s "${VANTREL_WINDOWS_SYNTAX_ONLY_FILES}")
string(REPLACE "${VANTREL_ROOT}/" "" _b "${_b}")
string(REPLACE "${VANTREL_ROOT}/" "" _s "${_s}")
file(WRITE ${CMAKE_BINARY_DIR}/windows-files.txt
     "Windows sources (*_windows.cpp, or with a _WIN32 branch) compiled into the test programs: ${_b}\n"
     "Windows sources syntax-checked only (their libraries have no Windows build here): ${_s}\n")
