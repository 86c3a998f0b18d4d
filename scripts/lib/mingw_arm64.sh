# Sourced by scripts/setup: a toolchain for Windows on arm64, made of
# Debian's clang, lld and llvm 22 and, built here from Debian's source
# packages, the mingw-w64 headers and C runtime (UCRT) and a static libc++,
# libc++abi and libunwind. It lives in ~/.cache/vorlan/mingw-arm64-*, named
# by the two source versions; ~/.cache/vorlan/mingw-arm64 links to the
# current one. Needs scripts/lib/debian_sources.sh, source_package.sh and
# cached_build.sh.

mingw_arm64_triple=aarch64-w64-mingw32
mingw_arm64_llvm=22
# The runtime libraries come from this source package, built by clang 22.
mingw_arm64_runtimes_source=llvm-toolchain-19

# The compiler drivers: clang with the tree as its sysroot, whatever the
# tree is called, so the tree can be built aside and renamed into place.
mingw_arm64_wrappers() {
  local out=$1 driver tool
  mkdir -p "$out/bin"
  for driver in clang clang++; do
    local stdlib=
    [ "$driver" = clang++ ] && stdlib=-stdlib=libc++
    cat >"$out/bin/$mingw_arm64_triple-$driver" <<EOF
#!/bin/sh
sysroot=\$(cd "\$(dirname "\$0")/.." && pwd)
exec $driver-$mingw_arm64_llvm --target=$mingw_arm64_triple --sysroot="\$sysroot" \\
  --start-no-unused-arguments -rtlib=compiler-rt -unwindlib=libunwind $stdlib -fuse-ld=lld \\
  --end-no-unused-arguments "\$@"
EOF
    chmod +x "$out/bin/$mingw_arm64_triple-$driver"
  done
  # The llvm tools take the target from the name they are called by.
  for tool in ar ranlib nm objdump strip dlltool windres; do
    ln -s "/usr/bin/llvm-$tool-$mingw_arm64_llvm" "$out/bin/$mingw_arm64_triple-$tool" || return
  done
}

mingw_arm64_build() {
  local out=$1 work=$2 mingw_version=$3 llvm_version=$4
  local sysroot=$out/$mingw_arm64_triple jobs mingw llvm
  jobs=$(nproc)
  mingw_arm64_wrappers "$out" || return
  export PATH=$out/bin:$PATH
  mingw=$(source_package_fetch "$work" mingw-w64 "$mingw_version") || return
  # configure would look for gcc by the target's name.
  export CC=$mingw_arm64_triple-clang CXX=$mingw_arm64_triple-clang++

  mkdir -p "$work/headers" "$work/crt"
  (cd "$work/headers" &&
    "$mingw/mingw-w64-headers/configure" --host="$mingw_arm64_triple" --prefix="$sysroot" \
      --with-default-msvcrt=ucrt &&
    make install) || return
  (cd "$work/crt" &&
    "$mingw/mingw-w64-crt/configure" --host="$mingw_arm64_triple" --prefix="$sysroot" \
      --with-sysroot="$out" --with-default-msvcrt=ucrt \
      --disable-lib32 --disable-lib64 --enable-libarm64 &&
    make -j"$jobs" && make install) || return

  llvm=$(source_package_fetch "$work" "$mingw_arm64_runtimes_source" "$llvm_version") || return
  # Static only, libc++abi folded into libc++, threads from the Win32 API;
  # nothing links yet, so CMake must not try.
  cmake -G Ninja -S "$llvm/runtimes" -B "$work/runtimes" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sysroot" \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_C_COMPILER="$out/bin/$mingw_arm64_triple-clang" \
    -DCMAKE_CXX_COMPILER="$out/bin/$mingw_arm64_triple-clang++" \
    -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
    -DCMAKE_AR="$out/bin/$mingw_arm64_triple-ar" \
    -DCMAKE_RANLIB="$out/bin/$mingw_arm64_triple-ranlib" \
    -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" \
    -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections -D__USE_MINGW_ANSI_STDIO=1" \
    -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
    -DLLVM_ENABLE_PER_TARGET_RUNTIME_DIR=OFF \
    -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON \
    -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON \
    -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_HAS_WIN32_THREAD_API=ON \
    -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_USE_COMPILER_RT=ON \
    -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
    -DLIBCXX_HAS_WIN32_THREAD_API=ON -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
    -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF &&
    ninja -C "$work/runtimes" -j"$jobs" install
}

mingw_arm64_install() {
  ensure_debian_sources
  local mingw_version llvm_version
  mingw_version=$(source_package_version mingw-w64)
  llvm_version=$(source_package_version "$mingw_arm64_runtimes_source")
  [ -n "$mingw_version" ] && [ -n "$llvm_version" ] ||
    { echo "setup: no mingw-w64 or $mingw_arm64_runtimes_source source package found" >&2; return 1; }
  # The recipe is part of what the tree is built from.
  local recipe
  recipe=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
  cached_build "mingw-arm64-$mingw_version-llvm-$llvm_version" mingw-arm64 \
    "mingw-w64 $mingw_version $mingw_arm64_runtimes_source $llvm_version recipe $recipe" \
    mingw_arm64_build "$mingw_version" "$llvm_version"
}

# The C compiler of the current toolchain, by the name of the tree, so that
# what is built with it is built again with a new toolchain.
mingw_arm64_cc() {
  printf '%s/bin/%s-clang\n' "$(readlink -f "$HOME/.cache/vorlan/mingw-arm64")" "$mingw_arm64_triple"
}
