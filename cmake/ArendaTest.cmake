# arenda_add_test(NAME SOURCES src... LIBS lib...)
# A QtTest program run by CTest; widgets run on the offscreen platform. In a sanitized build the
# tests run with leak detection, and what Qt and the system libraries keep until the process ends
# is suppressed by scripts/lsan.supp (third-party frames only).
#
# A test program is named for where it lives: tst_ + its folder under tests/ (with "_" for "/")
# + "_" + its first source's name without "tst_"; when the source is named as its folder, the
# folder alone (tests/report/docx/tst_package.cpp is tst_report_docx_package,
# tests/dbtool/tst_dbtool.cpp is tst_dbtool). A name that does not follow the rule stops the
# configuration.
set(ARENDA_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
function(arenda_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  list(GET T_SOURCES 0 first)
  get_filename_component(subject ${first} NAME_WE)
  string(REGEX REPLACE "^tst_" "" subject ${subject})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder ${folder})
  if(subject STREQUAL folder)
    set(expected tst_${folder})
  else()
    set(expected tst_${folder}_${subject})
  endif()
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "The test program of ${first} in tests/${folder} is named ${expected}, not ${name}.")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Tests use the forms of the libraries they test; they have none of their own.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  add_test(NAME ${name} COMMAND ${name})
  # The program's configuration (window sizes, column widths) goes to the build tree, never to
  # the user's own.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LSAN_OPTIONS=${ARENDA_LSAN_OPTIONS};XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config"
    TIMEOUT 600)
endfunction()
