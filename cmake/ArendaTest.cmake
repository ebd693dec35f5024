# arenda_add_test(NAME SOURCES src... LIBS lib...)
# A QtTest program run by CTest; widgets run on the offscreen platform.
function(arenda_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Tests use the forms of the libraries they test; they have none of their own.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  add_test(NAME ${name} COMMAND ${name})
  # The program's configuration (window sizes, column widths) goes to the build tree, never to
  # the user's own.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config"
    TIMEOUT 600)
endfunction()
