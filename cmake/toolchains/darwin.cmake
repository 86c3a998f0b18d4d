# macOS 11 and later with Debian's clang 22 and ld64.lld over the macOS
# headers and libSystem stub and the static libc++ that scripts/setup puts
# in ~/.cache/vorlan/darwin; included by the file of each architecture,
# which sets CMAKE_SYSTEM_PROCESSOR first. Nothing built here runs on this
# machine.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_OSX_ARCHITECTURES ${CMAKE_SYSTEM_PROCESSOR})
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0)

set(darwin_triple ${CMAKE_SYSTEM_PROCESSOR}-apple-darwin)
set(darwin_tree $ENV{HOME}/.cache/vorlan/darwin)
if(NOT EXISTS ${darwin_tree}/bin/${darwin_triple}-clang++)
  message(FATAL_ERROR "The macOS toolchain is missing in ${darwin_tree}: run scripts/setup --release")
endif()
set(CMAKE_OSX_SYSROOT ${darwin_tree}/${darwin_triple})
set(CMAKE_C_COMPILER ${darwin_tree}/bin/${darwin_triple}-clang)
set(CMAKE_CXX_COMPILER ${darwin_tree}/bin/${darwin_triple}-clang++)
set(CMAKE_AR ${darwin_tree}/bin/${darwin_triple}-ar)
set(CMAKE_RANLIB ${darwin_tree}/bin/${darwin_triple}-ranlib)
set(CMAKE_STRIP ${darwin_tree}/bin/${darwin_triple}-strip)
set(CMAKE_INSTALL_NAME_TOOL ${darwin_tree}/bin/${darwin_triple}-install-name-tool)

# Libraries and headers of the target only; tools of the build machine.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_OSX_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
