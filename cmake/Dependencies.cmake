# The outside libraries, as imported targets under the names their own
# packages use. A native build finds Debian's packages. A cross build has
# none of the build machine's libraries: it takes the header-only ones from
# the build machine's include directory and builds GoogleTest from Debian's
# sources with its own compiler; what neither gives (libcurl, OpenSSL,
# cpp-httplib) is absent there, and the modules needing it are left out.
# The Windows build takes libsodium, and the definitions of the DLLs it
# loads on first use, from where scripts/setup makes them.

find_package(Threads REQUIRED)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  find_package(OpenSSL REQUIRED)
  find_package(fmt REQUIRED)
  find_package(nlohmann_json REQUIRED)
  # Reads every config.toml the program is about to write; used header-only,
  # as in the cross builds, so the program never loads its shared object.
  find_package(tomlplusplus REQUIRED)
  add_library(tomlplusplus::header_only INTERFACE IMPORTED GLOBAL)
  target_include_directories(tomlplusplus::header_only SYSTEM INTERFACE
    $<TARGET_PROPERTY:tomlplusplus::tomlplusplus,INTERFACE_INCLUDE_DIRECTORIES>)
  if(VORLAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  return()
endif()

# Only the named header directories are staged, so that no other header of
# the build machine can reach the target's compiler.
set(vorlan_staged_headers ${CMAKE_BINARY_DIR}/build-machine-headers)
function(vorlan_stage_headers target)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup")
    endif()
    file(MAKE_DIRECTORY ${vorlan_staged_headers})
    file(CREATE_LINK /usr/include/${dir} ${vorlan_staged_headers}/${dir} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${vorlan_staged_headers})
endfunction()

vorlan_stage_headers(fmt::fmt-header-only fmt)
target_compile_definitions(fmt::fmt-header-only INTERFACE FMT_HEADER_ONLY=1)
vorlan_stage_headers(nlohmann_json::nlohmann_json nlohmann)
vorlan_stage_headers(tomlplusplus::header_only toml++)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDelayLoad.cmake)

  # Ed25519: the static libsodium that scripts/setup builds for the target
  # outside the checkout.
  set(vorlan_sodium_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
  set(VORLAN_SODIUM_PREFIX "$ENV{HOME}/.cache/vorlan/libsodium-${vorlan_sodium_triple}"
    CACHE PATH "libsodium built for ${vorlan_sodium_triple}")
  if(NOT EXISTS ${VORLAN_SODIUM_PREFIX}/include/sodium.h
     OR NOT EXISTS ${VORLAN_SODIUM_PREFIX}/lib/libsodium.a)
    message(FATAL_ERROR
      "libsodium for ${vorlan_sodium_triple} is missing in ${VORLAN_SODIUM_PREFIX}: run scripts/setup")
  endif()
  add_library(Sodium::Sodium STATIC IMPORTED GLOBAL)
  set_target_properties(Sodium::Sodium PROPERTIES
    IMPORTED_LOCATION ${VORLAN_SODIUM_PREFIX}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${VORLAN_SODIUM_PREFIX}/include
    # Without it sodium.h declares every function as imported from a DLL.
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
    # Its random bytes come from advapi32.
    INTERFACE_LINK_LIBRARIES advapi32)
endif()

if(VORLAN_BUILD_TESTS)
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "${googletest_source} is missing: run scripts/setup")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gmock and so on, as the installed package does.
  add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
