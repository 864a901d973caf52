# Helpers every folder uses to declare its tests.
include_guard(GLOBAL)

# add_unit_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable; each TEST becomes its own CTest test, labelled "unit".
function(add_unit_test name)
  if(NOT COLLECTION_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit ENVIRONMENT "${COLLECTION_TEST_ENV}")
endfunction()

# Leaks count as failures; the suppressions name the system libraries that
# keep one-time allocations to the end of the process.
set(COLLECTION_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# The windowed programs run dozens of Mesa rendering threads, and stopping
# them all for the leak scan at exit sometimes crashes LeakSanitizer's own
# tracer ("LeakSanitizer has encountered a fatal error"), which would fail a
# test that found nothing. Their leaks are checked in the unit tests, which
# run the same code without a display.
set(COLLECTION_E2E_ENV
  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
include(GoogleTest)
