# The Linux release artifacts are linked by lld, which places the code and
# data that a start-up touches side by side: the kernel then maps them with
# a fault or two, where scattered over four megabytes they took one fault
# each. cmake/linux-startup-order.txt names them; bench/startup_order.sh
# writes it from a trace of the start-up, and the artifact's check
# artifact_startup_order fails once a name in it is no longer the
# program's, which lld would pass over. Each link writes its map beside the
# program, with the names as the list has them.
find_program(VORLAN_LLD NAMES ld.lld-22 REQUIRED)
# gcc runs the `ld.lld` of a directory given with -B.
set(vorlan_lld_dir ${CMAKE_BINARY_DIR}/lld)
file(MAKE_DIRECTORY ${vorlan_lld_dir})
file(CREATE_LINK ${VORLAN_LLD} ${vorlan_lld_dir}/ld.lld SYMBOLIC)
set(VORLAN_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/linux-startup-order.txt)
add_link_options(-B${vorlan_lld_dir}/ -fuse-ld=lld
                 LINKER:--symbol-ordering-file=${VORLAN_STARTUP_ORDER}
                 LINKER:--no-warn-symbol-ordering
                 LINKER:-Map=$<TARGET_FILE:$<TARGET_PROPERTY:NAME>>.map LINKER:--no-demangle)
