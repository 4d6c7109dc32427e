#!/usr/bin/env bash
# Installs, from the distribution's packages, whatever this machine lacks:
# tarnwick_install_for_examples what the program and its plotting companion
# need (sourced by run-examples.sh), tarnwick_install_for_tests that and the
# test toolchain besides (sourced by run-tests.sh).

# Adds to the array wanted the packages of the program and the plotter.
tarnwick_want_for_examples() {
  command -v cmake >/dev/null || wanted+=(cmake)
  command -v make >/dev/null || wanted+=(make)
  command -v g++ >/dev/null || wanted+=(g++)
  [ -f /usr/include/nlohmann/json.hpp ] || wanted+=(nlohmann-json3-dev)
  # Tables of conditions are read with libcsv.
  [ -f /usr/include/csv.h ] || wanted+=(libcsv-dev)
  # Student's t quantiles come from Boost.Math (headers only).
  [ -f /usr/include/boost/math/distributions/students_t.hpp ] || wanted+=(libboost-dev)
  # tarnwick-plot draws with matplotlib, for the system's Python 3, and
  # checks the results documents by their schema with jsonschema.
  /usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || wanted+=(python3-matplotlib)
  /usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1 || wanted+=(python3-jsonschema)
  # The Python package: its module is built with pybind11, for the system's
  # Python 3, and its results are pandas DataFrames.
  [ -f /usr/include/pybind11/pybind11.h ] || wanted+=(pybind11-dev)
  /usr/bin/python3 -c 'import pybind11' >/dev/null 2>&1 || wanted+=(python3-pybind11)
  /usr/bin/python3 -c 'import numpy' >/dev/null 2>&1 || wanted+=(python3-numpy)
  /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1 || wanted+=(python3-pandas)
  # The R package: R with Rcpp (its bridge to C++) and jsonlite (the
  # document as R's lists).
  command -v R >/dev/null || wanted+=(r-base-core)
  tarnwick_r_has Rcpp || wanted+=(r-cran-rcpp)
  tarnwick_r_has jsonlite || wanted+=(r-cran-jsonlite)
}

# Whether R is there with the named package.
tarnwick_r_has() {
  command -v Rscript >/dev/null &&
    Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1
}

# The same for the tests: the second compiler, GoogleTest, Google Benchmark,
# the fuzzer runtime, and the tools that check the manual pages.
tarnwick_want_for_tests() {
  tarnwick_want_for_examples
  command -v clang++ >/dev/null || wanted+=(clang)
  [ -f /usr/include/gtest/gtest.h ] || wanted+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || wanted+=(libbenchmark-dev)
  # The fuzzer runtime of the distribution's default clang.
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    wanted+=(libclang-rt-dev)
  # The tests of the Python and R packages.
  /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || wanted+=(python3-pytest)
  tarnwick_r_has testthat || wanted+=(r-cran-testthat)
  command -v groff >/dev/null || wanted+=(groff-base)
  command -v man >/dev/null || wanted+=(man-db)
}

tarnwick_install_packages() {
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "Installing: ${wanted[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing: ${wanted[*]}" >&2
      echo "Install them as root (apt-get install ${wanted[*]}), or run this script as root." >&2
      exit 1
    fi
    sudo=sudo
  fi
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${wanted[@]}" >/dev/null
}

tarnwick_install_for_examples() {
  local wanted=()
  tarnwick_want_for_examples
  tarnwick_install_packages
}

tarnwick_install_for_tests() {
  local wanted=()
  tarnwick_want_for_tests
  tarnwick_install_packages
}
