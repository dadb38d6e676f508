#!/usr/bin/env bash
# Cross-builds the C and C++ libraries that quillmark-lsp.exe links statically, from Debian's
# own source packages (pinned versions) and from the GoogleTest sources that Debian installs in
# /usr/src/googletest, into a prefix under the build directory. Never installs into the system.
# Usage: build-windows-deps.sh <prefix> <toolchain file>
# Each library is built once: a stamp file in the prefix names the version it holds.
set -euo pipefail

PREFIX="$(mkdir -p "$1" && cd "$1" && pwd)"
TOOLCHAIN="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
HOST=x86_64-w64-mingw32
JOBS="${JOBS:-$(nproc)}"

# The Debian security update of pcre2 (10.42-1+deb12u2) has no fetchable source; the build
# carries the bookworm release of the same upstream version.
LIBYAML_VERSION=0.2.5-1
PCRE2_VERSION=10.42-1
TREE_SITTER_VERSION=0.20.7-1
GTEST_DIR=/usr/src/googletest

SRC="$PREFIX/src"
mkdir -p "$SRC" "$PREFIX/lib/pkgconfig" "$PREFIX/include"

built() { [ -f "$PREFIX/.stamp-$1" ] && [ "$(cat "$PREFIX/.stamp-$1")" = "$2" ]; }
mark() { echo "$2" >"$PREFIX/.stamp-$1"; }

# Unpacks a Debian source package (with Debian's patches applied) once; echoes its folder.
debian_source() {
  local package="$1" version="$2" upstream="${2%-*}"
  local dir="$SRC/$package-$upstream"
  if [ ! -d "$dir" ]; then
    echo "windows-deps: fetching the $package $version source package" >&2
    (cd "$SRC" && apt-get source -qq "$package=$version" >/dev/null 2>&1) ||
      { echo "windows-deps: apt-get source $package=$version failed (is deb-src configured?)" >&2; exit 1; }
  fi
  echo "$dir"
}

cmake_install() {
  local source="$1" build="$2"
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" -j "$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
}

if ! built libyaml "$LIBYAML_VERSION"; then
  echo "windows-deps: building libyaml $LIBYAML_VERSION"
  dir="$(debian_source libyaml "$LIBYAML_VERSION")"
  cmake_install "$dir" "$SRC/libyaml-build" -DBUILD_TESTING=OFF -DINSTALL_CMAKE_DIR=lib/cmake/yaml
  # libyaml's CMake build writes no pkg-config file. Its header marks every function dllimport
  # on Windows unless YAML_DECLARE_STATIC is defined, so users of the static library need it.
  cat >"$PREFIX/lib/pkgconfig/yaml-0.1.pc" <<PC
prefix=$PREFIX
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: LibYAML
Description: Library to parse and emit YAML
Version: ${LIBYAML_VERSION%-*}
Cflags: -I\${includedir} -DYAML_DECLARE_STATIC
Libs: -L\${libdir} -lyaml
PC
  mark libyaml "$LIBYAML_VERSION"
fi

if ! built pcre2 "$PCRE2_VERSION"; then
  echo "windows-deps: building pcre2 $PCRE2_VERSION (8-bit, JIT)"
  dir="$(debian_source pcre2 "$PCRE2_VERSION")"
  rm -rf "$SRC/pcre2-build" && mkdir -p "$SRC/pcre2-build"
  (cd "$SRC/pcre2-build" &&
    "$dir/configure" --host="$HOST" --prefix="$PREFIX" --disable-shared --enable-static --enable-jit \
      --enable-pcre2-8 --disable-pcre2-16 --disable-pcre2-32 --disable-pcre2grep-libz --disable-pcre2grep-libbz2 \
      --disable-pcre2test-libreadline CFLAGS="-O2" >/dev/null &&
    make -j "$JOBS" libpcre2-8.la >/dev/null &&
    make install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS install-pkgconfigDATA >/dev/null)
  mark pcre2 "$PCRE2_VERSION"
fi

if ! built tree-sitter "$TREE_SITTER_VERSION"; then
  echo "windows-deps: building the tree-sitter runtime $TREE_SITTER_VERSION"
  dir="$(debian_source tree-sitter "$TREE_SITTER_VERSION")"
  build="$SRC/tree-sitter-build"
  rm -rf "$build" && mkdir -p "$build"
  # The runtime is one amalgamated translation unit, as its own Makefile builds it.
  "$HOST-gcc-posix" -O2 -std=gnu99 -I"$dir/lib/src" -I"$dir/lib/include" -c "$dir/lib/src/lib.c" -o "$build/lib.o"
  "$HOST-ar" rcs "$PREFIX/lib/libtree-sitter.a" "$build/lib.o"
  mkdir -p "$PREFIX/include/tree_sitter"
  cp "$dir/lib/include/tree_sitter/api.h" "$PREFIX/include/tree_sitter/"
  cat >"$PREFIX/lib/pkgconfig/tree-sitter.pc" <<PC
prefix=$PREFIX
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: tree-sitter
Description: An incremental parsing system for programming tools
Version: ${TREE_SITTER_VERSION%-*}
Cflags: -I\${includedir}
Libs: -L\${libdir} -ltree-sitter
PC
  mark tree-sitter "$TREE_SITTER_VERSION"
fi

gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
if ! built googletest "$gtest_version"; then
  echo "windows-deps: building GoogleTest $gtest_version from $GTEST_DIR"
  cmake_install "$GTEST_DIR" "$SRC/googletest-build" -Dgtest_disable_pthreads=OFF
  mark googletest "$gtest_version"
fi

# nlohmann/json is header-only: the same headers and CMake package files as the Linux build,
# copied into the prefix so that the cross build finds nothing else under /usr.
json_version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
if ! built nlohmann-json "$json_version"; then
  rm -rf "$PREFIX/include/nlohmann" "$PREFIX/share/cmake/nlohmann_json"
  mkdir -p "$PREFIX/share/cmake"
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
  mark nlohmann-json "$json_version"
fi
