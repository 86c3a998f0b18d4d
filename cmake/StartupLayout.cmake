# The Linux release artifacts are linked by lld, which places the functions
# that a start-up runs side by side: the kernel then maps them with a fault
# or two, where scattered over four megabytes of text they took one fault
# each. cmake/linux-startup-order.txt names them; bench/startup_order.sh
# writes it, and a name that the program no longer has is passed over.
find_program(VORLAN_LLD NAMES ld.lld-22 REQUIRED)
# gcc runs the `ld.lld` of a directory given with -B.
set(vorlan_lld_dir ${CMAKE_BINARY_DIR}/lld)
file(MAKE_DIRECTORY ${vorlan_lld_dir})
file(CREATE_LINK ${VORLAN_LLD} ${vorlan_lld_dir}/ld.lld SYMBOLIC)
set(VORLAN_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/linux-startup-order.txt)
add_link_options(-B${vorlan_lld_dir}/ -fuse-ld=lld
                 LINKER:--symbol-ordering-file=${VORLAN_STARTUP_ORDER}
                 LINKER:--no-warn-symbol-ordering)
