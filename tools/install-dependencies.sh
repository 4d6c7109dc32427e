#!/usr/bin/env bash
# Installs, from the distribution's packages, whatever the build and the tests
# need and this machine lacks.  Sourced by the top-level scripts.
tarnwick_install_dependencies() {
  local wanted=()
  command -v cmake >/dev/null || wanted+=(cmake)
  command -v g++ >/dev/null || wanted+=(g++)
  command -v clang++ >/dev/null || wanted+=(clang)
  [ -f /usr/include/gtest/gtest.h ] || wanted+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || wanted+=(libbenchmark-dev)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    wanted+=(libclang-rt-14-dev)
  # tarnwick-plot draws with matplotlib; the plot tests also validate the
  # results documents with jsonschema.  Both for the system's Python 3.
  /usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || wanted+=(python3-matplotlib)
  /usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1 || wanted+=(python3-jsonschema)
  command -v groff >/dev/null || wanted+=(groff-base)
  command -v man >/dev/null || wanted+=(man-db)
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "Installing: ${wanted[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${wanted[@]}" >/dev/null
}
