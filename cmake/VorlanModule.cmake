# vorlan_module(NAME SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...])
#
# One static library per module (vorlan_NAME). Its unit tests become an
# object library that the single unit-test binary links; NAME_tests is a
# binary of that module's tests alone, for quick work on one module.
function(vorlan_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(vorlan_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vorlan_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vorlan_${name} PUBLIC vorlan_settings ${ARG_DEPS})
  if(ARG_TESTS AND VORLAN_BUILD_TESTS)
    add_library(vorlan_${name}_test_objects OBJECT ${ARG_TESTS})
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
