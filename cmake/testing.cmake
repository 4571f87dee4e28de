# w36x_add_test(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# One GoogleTest executable; each of its tests becomes a CTest test.
find_package(GTest REQUIRED)
include(GoogleTest)

function(w36x_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The list is asked for as CTest starts, of every executable new since the last run, and a
  # sanitizer build on a busy machine takes a while to start and to end.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS "${arg_LABELS}")
endfunction()
