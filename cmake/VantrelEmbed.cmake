# Build-time embedding of files into the executable (the generator lives in src/shell).
#
# vantrel_embed_assets(OUTPUT out.cpp FUNCTION name DIR dir FILES rel... [RAW_ENTRIES key=path...])
#   Compresses each DIR/rel with brotli and generates out.cpp defining
#   `const vantrel::shell::AssetTable& name()` with the keys "/rel". RAW_ENTRIES are stored as
#   given, uncompressed (for tests of entries that do not decode).
# vantrel_embed_icon(OUTPUT out.cpp FUNCTION name ICON file.ico)
#   Generates `const vantrel::shell::WindowIcon& name()` from the icon's 128x128 image.
function(vantrel_embed_assets)
  cmake_parse_arguments(E "" "OUTPUT;FUNCTION;DIR" "FILES;RAW_ENTRIES" ${ARGN})
  set(specs)
  set(deps)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/embed/${E_FUNCTION})
  foreach(rel ${E_FILES})
    set(br ${work}/${rel}.br)
    get_filename_component(br_dir ${br} DIRECTORY)
    add_custom_command(
      OUTPUT ${br}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${br_dir}
      COMMAND ${BROTLI_EXECUTABLE} -q 11 -f -o ${br} ${E_DIR}/${rel}
      DEPENDS ${E_DIR}/${rel}
      COMMENT "Compressing ${rel}"
      VERBATIM)
    list(APPEND specs "/${rel}=${br}")
    list(APPEND deps ${br})
  endforeach()
  foreach(entry ${E_RAW_ENTRIES})
    string(REGEX REPLACE "^[^=]*=" "" raw_path "${entry}")
    list(APPEND specs "${entry}")
    list(APPEND deps ${raw_path})
  endforeach()
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND vantrel_embed_gen assets ${E_OUTPUT} ${E_FUNCTION} ${specs}
    DEPENDS vantrel_embed_gen ${deps}
    COMMENT "Generating the embedded table ${E_FUNCTION}"
    VERBATIM)
endfunction()

function(vantrel_embed_icon)
  cmake_parse_arguments(E "" "OUTPUT;FUNCTION;ICON" "" ${ARGN})
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND vantrel_embed_gen icon ${E_OUTPUT} ${E_FUNCTION} ${E_ICON}
    DEPENDS vantrel_embed_gen ${E_ICON}
    COMMENT "Generating the window icon"
    VERBATIM)
endfunction()
