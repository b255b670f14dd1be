# vantrel_add_test(NAME SOURCES file... LIBS lib... LABELS label... [ENV K=V...])
# One GoogleTest program registered with ctest under the given labels.
function(vantrel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}"
                       ENVIRONMENT "VANTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()
