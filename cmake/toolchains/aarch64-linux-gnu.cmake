# Linux arm64 with Debian's cross compiler. The target's C library comes
# with the compiler; OpenSSL from the multiarch arm64 package, staged with
# the static libcurl by scripts/setup (cmake/Dependencies.cmake). Programs
# built here run on this machine under qemu-user (cmake/qemu-run), which is
# how ctest starts them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(linux_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${linux_triple}-gcc)
set(CMAKE_CXX_COMPILER ${linux_triple}-g++)

# Libraries and headers of the target only; tools of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${linux_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../qemu-run aarch64)
