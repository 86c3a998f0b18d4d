# vorlan-wine-trust CA.pem: adds a test CA to the Root store of the wine
# prefix it runs in, the only trust WinHTTP has. The wine end-to-end tests
# and the Windows artifact checks both use it; whichever comes first in a
# build defines it.
function(vorlan_wine_trust_tool)
  if(TARGET vorlan-wine-trust)
    return()
  endif()
  add_executable(vorlan-wine-trust ${PROJECT_SOURCE_DIR}/tests/e2e/wine_trust_main.cc
                                   ${PROJECT_SOURCE_DIR}/tests/support/windows_root_store.cc)
  target_include_directories(vorlan-wine-trust PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vorlan-wine-trust PRIVATE vorlan_base crypt32)
  set_target_properties(vorlan-wine-trust PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
