# vorlan_module(NAME
#   [SOURCES ...] [POSIX_SOURCES ...] [LINUX_SOURCES ...] [WINDOWS_SOURCES ...]
#   [DEPS ...]
#   [TESTS ...] [POSIX_TESTS ...] [LINUX_TESTS ...] [WINDOWS_TESTS ...]
#   [TEST_DEPS ...])
#
# One static library per module (vorlan_NAME) from the portable sources plus
# those of the operating system built for: POSIX_* on Linux and macOS,
# LINUX_* on Linux alone, WINDOWS_* on Windows. Its unit tests become an
# object library that the single unit-test binary links; NAME_tests is a
# binary of that module's tests alone, for quick work on one module.
function(vorlan_module name)
  cmake_parse_arguments(ARG ""  ""
    "SOURCES;POSIX_SOURCES;LINUX_SOURCES;WINDOWS_SOURCES;DEPS;TESTS;POSIX_TESTS;LINUX_TESTS;WINDOWS_TESTS;TEST_DEPS"
    ${ARGN})
  set(sources ${ARG_SOURCES})
  set(tests ${ARG_TESTS})
  if(WIN32)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
    list(APPEND tests ${ARG_WINDOWS_TESTS})
  else()
    list(APPEND sources ${ARG_POSIX_SOURCES})
    list(APPEND tests ${ARG_POSIX_TESTS})
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(APPEND sources ${ARG_LINUX_SOURCES})
      list(APPEND tests ${ARG_LINUX_TESTS})
    endif()
  endif()

  if(sources)
    add_library(vorlan_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(vorlan_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(vorlan_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vorlan_${name} ${scope} vorlan_settings ${ARG_DEPS})

  if(tests AND VORLAN_BUILD_TESTS)
    add_library(vorlan_${name}_test_objects OBJECT ${tests})
    target_link_libraries(vorlan_${name}_test_objects
      PUBLIC vorlan_${name} vorlan_test_support GTest::gmock ${ARG_TEST_DEPS})
    set_property(GLOBAL APPEND PROPERTY VORLAN_TEST_OBJECTS vorlan_${name}_test_objects)
    add_executable(${name}_tests EXCLUDE_FROM_ALL)
    target_link_libraries(${name}_tests PRIVATE vorlan_${name}_test_objects GTest::gmock_main)
  endif()
endfunction()

function(vorlan_unit_test_binary)
  get_property(objects GLOBAL PROPERTY VORLAN_TEST_OBJECTS)
  add_executable(vorlan_unit_tests)
  target_link_libraries(vorlan_unit_tests PRIVATE ${objects} GTest::gmock_main)
  gtest_discover_tests(vorlan_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
