# System DLLs that a Windows build loads at the first call into them rather
# than at start. WinHTTP and CRYPT32 bring much of the network stack with
# them, which a command that never goes online should not wait for.
#
# Modules keep linking them by their plain names (winhttp, crypt32). With
# GNU ld an imported target of that name takes the place of the import
# library: one made by dlltool from mingw-w64's definition of the DLL, whose
# calls go through the C runtime's delay-load helper. GNU ld leaves the
# delay-import directory of the executable empty, so tools that read it do
# not list these DLLs; the loader needs no directory for them. lld makes
# delay imports itself from the ordinary import libraries, and fills in the
# directory.
set(VORLAN_DELAY_LOAD winhttp crypt32 CACHE STRING
  "System DLLs, by library name, that load on their first use")

# A test that the program, once linked, needs only system DLLs at start and
# none of these; a release artifact has it too, tests or not. It is added
# once the program's target exists, by a macro: enable_testing() in a
# function would enable testing for that function's scope alone.
set(vorlan_imports_check ${CMAKE_CURRENT_LIST_DIR}/windows-imports-check)
macro(vorlan_add_imports_test)
  if(TARGET vorlan)
    enable_testing()
    add_test(NAME windows_program_imports
      COMMAND ${vorlan_imports_check} $<TARGET_FILE:vorlan> ${VORLAN_DELAY_LOAD})
  endif()
endmacro()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vorlan_add_imports_test)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The clang toolchain links with lld.
  foreach(dll IN LISTS VORLAN_DELAY_LOAD)
    add_link_options(LINKER:--delayload=${dll}.dll)
  endforeach()
  return()
endif()

set(VORLAN_MINGW_DEFS "$ENV{HOME}/.cache/vorlan/mingw-w64-defs/${CMAKE_SYSTEM_PROCESSOR}"
  CACHE PATH "The .def files of mingw-w64's import libraries for this target")
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "No dlltool for ${CMAKE_CXX_COMPILER}")
endif()
set(vorlan_delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${vorlan_delay_dir})
foreach(dll IN LISTS VORLAN_DELAY_LOAD)
  set(def ${VORLAN_MINGW_DEFS}/${dll}.def)
  set(lib ${vorlan_delay_dir}/lib${dll}-delay.a)
  if(NOT EXISTS ${def})
    message(FATAL_ERROR "${def} is missing: run scripts/setup")
  endif()
  # Made again only when its definition changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  if(${def} IS_NEWER_THAN ${lib})
    execute_process(
      COMMAND ${CMAKE_DLLTOOL} -d ${def} -y ${lib} -D ${dll}.dll
      WORKING_DIRECTORY ${vorlan_delay_dir}
      RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      file(REMOVE ${lib})
      message(FATAL_ERROR "dlltool could not make ${lib}: ${error}")
    endif()
  endif()
  add_library(${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(${dll} PROPERTIES IMPORTED_LOCATION ${lib})
endforeach()
