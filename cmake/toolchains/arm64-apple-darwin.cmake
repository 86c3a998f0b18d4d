# macOS on Apple silicon (arm64): see darwin.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm64)
include(${CMAKE_CURRENT_LIST_DIR}/darwin.cmake)
