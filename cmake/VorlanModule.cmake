# vorlan_module(NAME
#   [SOURCES ...] [POSIX_SOURCES ...] [LINUX_SOURCES ...] [DARWIN_SOURCES ...]
#   [WINDOWS_SOURCES ...]
#   [DEPS ...] [POSIX_DEPS ...] [WINDOWS_DEPS ...]
#   [TESTS ...] [POSIX_TESTS ...] [LINUX_TESTS ...] [WINDOWS_TESTS ...]
#   [HOST_TESTS ...]
#   [TEST_DEPS ...])
#
# One static library per module (vorlan_NAME) from the portable sources plus
# those of the operating system built for: POSIX_* on Linux and macOS,
# LINUX_* on Linux alone, DARWIN_SOURCES on macOS alone, WINDOWS_* on
# Windows. Its unit tests become an object library that the single
# unit-test binary links; NAME_tests is a binary of that module's tests
# alone, for quick work on one module.
#
# TESTS run everywhere on their own. HOST_TESTS are portable too, but work
# through the host implementation (real files, processes, terminals, HTTPS
# on loopback): they build only where VORLAN_HOST_IMPLEMENTATION says that
# implementation exists.
#
# A cross build lacks some outside libraries (cmake/Dependencies.cmake): a
# module with a dependency that is not there is left out of such a build,
# with a note, and so is every module that needs it. A native build has
# them all, so there a missing one is an error.
function(vorlan_module name)
  cmake_parse_arguments(ARG ""  ""
    "SOURCES;POSIX_SOURCES;LINUX_SOURCES;DARWIN_SOURCES;WINDOWS_SOURCES;DEPS;POSIX_DEPS;WINDOWS_DEPS;TESTS;POSIX_TESTS;LINUX_TESTS;WINDOWS_TESTS;HOST_TESTS;TEST_DEPS"
    ${ARGN})
  set(sources ${ARG_SOURCES})
  set(deps ${ARG_DEPS})
  set(tests ${ARG_TESTS})
  if(WIN32)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
    list(APPEND deps ${ARG_WINDOWS_DEPS})
    list(APPEND tests ${ARG_WINDOWS_TESTS})
  else()
    list(APPEND sources ${ARG_POSIX_SOURCES})
    list(APPEND deps ${ARG_POSIX_DEPS})
    list(APPEND tests ${ARG_POSIX_TESTS})
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
      list(APPEND sources ${ARG_LINUX_SOURCES})
      list(APPEND tests ${ARG_LINUX_TESTS})
    elseif(APPLE)
      list(APPEND sources ${ARG_DARWIN_SOURCES})
    endif()
  endif()
  if(VORLAN_HOST_IMPLEMENTATION)
    list(APPEND tests ${ARG_HOST_TESTS})
  endif()

  if(CMAKE_CROSSCOMPILING)
    vorlan_missing_targets(missing ${deps})
    if(missing)
      message(STATUS "vorlan: module ${name} left out of this build: no ${missing}")
      return()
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
  target_link_libraries(vorlan_${name} ${scope} vorlan_settings ${deps})

  if(tests AND VORLAN_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
    vorlan_missing_targets(missing ${ARG_TEST_DEPS})
    if(missing)
      message(STATUS "vorlan: tests of ${name} left out of this build: no ${missing}")
      set(tests)
    endif()
  endif()
  if(tests AND VORLAN_BUILD_TESTS)
    add_library(vorlan_${name}_test_objects OBJECT ${tests})
    target_link_libraries(vorlan_${name}_test_objects
      PUBLIC vorlan_${name} vorlan_test_support GTest::gmock ${ARG_TEST_DEPS})
    set_property(GLOBAL APPEND PROPERTY VORLAN_TEST_OBJECTS vorlan_${name}_test_objects)
    add_executable(${name}_tests EXCLUDE_FROM_ALL)
    target_link_libraries(${name}_tests PRIVATE vorlan_${name}_test_objects GTest::gmock_main)
  endif()
endfunction()

# The targets among `names` (vorlan_* and package::name forms; plain library
# names are the linker's business) that do not exist.
function(vorlan_missing_targets out)
  set(missing)
  foreach(dep IN LISTS ARGN)
    if((dep MATCHES "^vorlan_" OR dep MATCHES "::") AND NOT TARGET ${dep})
      list(APPEND missing ${dep})
    endif()
  endforeach()
  set(${out} ${missing} PARENT_SCOPE)
endfunction()

# Under an emulator the first test run also makes the emulator's prefix.
set(VORLAN_TEST_DISCOVERY_TIMEOUT 60)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VORLAN_TEST_DISCOVERY_TIMEOUT 300)
endif()

function(vorlan_unit_test_binary)
  get_property(objects GLOBAL PROPERTY VORLAN_TEST_OBJECTS)
  add_executable(vorlan_unit_tests)
  target_link_libraries(vorlan_unit_tests PRIVATE ${objects} GTest::gmock_main)
  gtest_discover_tests(vorlan_unit_tests DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${VORLAN_TEST_DISCOVERY_TIMEOUT})
endfunction()
