# The outside libraries, as imported targets under the names their own
# packages use. A native build finds Debian's packages. A cross build has
# none of the build machine's libraries: it takes the header-only ones from
# the build machine's include directory and builds GoogleTest from Debian's
# sources with its own compiler; what neither gives (libcurl, OpenSSL,
# cpp-httplib) is absent there, and the modules needing it are left out,
# unless the build links its own (VORLAN_LINKED_LIBRARIES).
# The Windows build takes libsodium, and the definitions of the DLLs it
# loads on first use, from where scripts/setup makes them.

find_package(Threads REQUIRED)

option(VORLAN_LINKED_LIBRARIES
  "Link the static libcurl and OpenSSL that scripts/setup builds instead of loading the system's at first use" OFF)

# The Linux release artifacts carry their HTTPS and crypto libraries: the
# HTTPS-only static libcurl and Debian's static OpenSSL that scripts/setup
# keeps in one prefix per target, under the names the packages' own
# targets have. The tests' HTTPS servers use the same OpenSSL, so that no
# program holds two.
if(VORLAN_LINKED_LIBRARIES)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(vorlan_curl_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
  elseif(APPLE)
    # OpenSSL is built from Debian's source for macOS too.
    set(vorlan_curl_triple ${CMAKE_SYSTEM_PROCESSOR}-apple-darwin)
  else()
    message(FATAL_ERROR "VORLAN_LINKED_LIBRARIES is for Linux and macOS builds")
  endif()
  set(VORLAN_CURL_PREFIX "$ENV{HOME}/.cache/vorlan/curl-${vorlan_curl_triple}"
    CACHE PATH "Static libcurl and OpenSSL built for ${vorlan_curl_triple}")
  foreach(file include/curl/curl.h include/openssl/evp.h lib/libcurl.a lib/libssl.a lib/libcrypto.a)
    if(NOT EXISTS ${VORLAN_CURL_PREFIX}/${file})
      message(FATAL_ERROR "${VORLAN_CURL_PREFIX}/${file} is missing: run scripts/setup")
    endif()
  endforeach()
  set(CURL_INCLUDE_DIRS ${VORLAN_CURL_PREFIX}/include)
  set(OPENSSL_INCLUDE_DIR ${VORLAN_CURL_PREFIX}/include)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/StartupLayout.cmake)
  endif()
  add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
  set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION ${VORLAN_CURL_PREFIX}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "Threads::Threads;${CMAKE_DL_LIBS}")
  add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
  set_target_properties(OpenSSL::SSL PROPERTIES
    IMPORTED_LOCATION ${VORLAN_CURL_PREFIX}/lib/libssl.a
    INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
  add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
  set_target_properties(CURL::libcurl PROPERTIES
    IMPORTED_LOCATION ${VORLAN_CURL_PREFIX}/lib/libcurl.a
    INTERFACE_INCLUDE_DIRECTORIES ${CURL_INCLUDE_DIRS}
    # Static: no CURL_EXTERN import decoration.
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES OpenSSL::SSL)
  if(VORLAN_BUILD_TESTS)
    # cpp-httplib as one header, built over the OpenSSL above; Debian's
    # package is a shared library over the system's OpenSSL.
    set(VORLAN_HTTPLIB_DIR "$ENV{HOME}/.cache/vorlan/cpp-httplib"
      CACHE PATH "cpp-httplib's single header, from Debian's source package")
    if(NOT EXISTS ${VORLAN_HTTPLIB_DIR}/httplib.h)
      message(FATAL_ERROR "${VORLAN_HTTPLIB_DIR}/httplib.h is missing: run scripts/setup")
    endif()
    add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
    target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${VORLAN_HTTPLIB_DIR})
    target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
    if(APPLE)
      # It uses std::exception_ptr, which libc++ defines only in <exception>,
      # a header it does not include.
      target_compile_options(PkgConfig::HTTPLIB INTERFACE -include exception)
    endif()
    target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL)
  endif()
endif()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  if(NOT VORLAN_LINKED_LIBRARIES)
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
    find_package(OpenSSL REQUIRED)
  endif()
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
    if(NOT VORLAN_LINKED_LIBRARIES)
      pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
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
