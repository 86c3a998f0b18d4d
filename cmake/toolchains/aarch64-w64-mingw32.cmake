# Windows on arm64 with clang 22 and lld over the mingw-w64 C runtime (UCRT)
# and the libc++ that scripts/setup builds into ~/.cache/vorlan/mingw-arm64,
# linked statically so that the executables need only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(mingw_triple aarch64-w64-mingw32)
set(mingw_tree $ENV{HOME}/.cache/vorlan/mingw-arm64)
if(NOT EXISTS ${mingw_tree}/bin/${mingw_triple}-clang++)
  message(FATAL_ERROR "The arm64 toolchain is missing in ${mingw_tree}: run scripts/setup")
endif()
set(CMAKE_C_COMPILER ${mingw_tree}/bin/${mingw_triple}-clang)
set(CMAKE_CXX_COMPILER ${mingw_tree}/bin/${mingw_triple}-clang++)
set(CMAKE_RC_COMPILER ${mingw_tree}/bin/${mingw_triple}-windres)
set(CMAKE_AR ${mingw_tree}/bin/${mingw_triple}-ar)
set(CMAKE_RANLIB ${mingw_tree}/bin/${mingw_triple}-ranlib)

# Libraries and headers of the target only; tools of the build machine.
set(CMAKE_FIND_ROOT_PATH ${mingw_tree}/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# printf and its kin from mingw-w64 rather than UCRT's variadic exports,
# which crash under arm64 wine.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run on this machine under the arm64 wine that
# scripts/setup makes where it can (cmake/wine-arm64-run), one prefix per
# build tree; without it they build but do not run.
if(EXISTS $ENV{HOME}/.cache/vorlan/wine-arm64/usr/bin/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix ${CMAKE_CURRENT_LIST_DIR}/../wine-arm64-run)
endif()
