#!/usr/bin/env bash
# The R package, put together from r/ and the library's sources: R builds a
# package from its own folder alone, so the sources of src/ (but the
# program's entry point) are copied into its src/lib/, and its Makevars
# lists their objects.
#
#   tools/r-package.sh assemble FOLDER        FOLDER/tarnwick, ready for R CMD INSTALL or build
#   tools/r-package.sh install FOLDER LIBRARY  assembled in FOLDER, installed into LIBRARY
#   tools/r-package.sh test FOLDER LIBRARY     installed as above, then its testthat tests,
#                                              with the program of TARNWICK_PROGRAM
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

assemble() {
  local out="$1/tarnwick"
  rm -rf "$out"
  mkdir -p "$out"
  cp -R "$root/r/." "$out/"
  (cd "$root/src" && find . -name '*.h' -o -name '*.cpp' | grep -v '^./program/main.cpp$' |
     while read -r file; do
       mkdir -p "$out/src/lib/$(dirname "$file")"
       cp "$file" "$out/src/lib/$file"
     done)
  local version objects
  version=$(sed -n 's/^project(tarnwick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  objects=$(cd "$out/src" && find lib -name '*.cpp' | sort | sed 's/\.cpp$/.o/' | tr '\n' ' ')
  # The same rounding as the program's build: no contraction into fused
  # multiply-adds, no value-changing optimisation.
  cat >"$out/src/Makevars" <<MAKEVARS
CXX_STD = CXX20
PKG_CPPFLAGS = -Ilib -DTARNWICK_VERSION='"$version"'
PKG_CXXFLAGS = -ffp-contract=off -pthread
PKG_LIBS = -lcsv -pthread
OBJECTS = tarnwick_r.o $objects
MAKEVARS
}

install() {
  assemble "$1"
  mkdir -p "$2"
  MAKEFLAGS="-j${TARNWICK_JOBS:-$(nproc)}" R CMD INSTALL --no-test-load --library="$2" "$1/tarnwick" \
    >"$1/install.log" 2>&1 || { cat "$1/install.log" >&2; exit 1; }
}

case "${1:-}" in
  assemble) assemble "$2" ;;
  install) install "$2" "$3" ;;
  test)
    install "$2" "$3"
    cd "$2/tarnwick/tests"
    # R takes an interrupt only where SIGINT was not ignored when it started
    # (as in a background job): the tests run with it at its default, so
    # that the test of an interrupted run can interrupt.
    TARNWICK_INTERRUPT_TEST=1 R_LIBS="$3" TARNWICK_EXAMPLES="$root/examples" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' Rscript -e \
      'library(testthat); library(tarnwick); r <- as.data.frame(test_dir("testthat", reporter = "summary", stop_on_failure = TRUE)); cat(sprintf("%d passed, %d failed\n", sum(r$passed), sum(r$failed)))'
    ;;
  *) echo "usage: $0 assemble FOLDER | install FOLDER LIBRARY | test FOLDER LIBRARY" >&2; exit 2 ;;
esac
