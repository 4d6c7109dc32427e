#!/usr/bin/env bash
# Builds tarnwick and runs every test, in stages that can also be run one at
# a time by name:
#   layers    no include in src/ runs up the layers
#   release   the unit, program, plot and packages tests of the Release build
#             (the Python and R packages among them), with the output of the
#             other builds compared to it (Debug and Release with g++ and
#             clang++)
#   sanitize  the whole suite but the slow tests under AddressSanitizer and
#             UndefinedBehaviorSanitizer
#   tsan      the tests labelled threads under ThreadSanitizer
#   fuzz      a bounded fuzzing run of each target
#
#   ./run-tests.sh              every stage, in this order
#   ./run-tests.sh tsan fuzz    only these
#
# TARNWICK_JOBS limits the parallel jobs of every stage (by default one per
# processor); TARNWICK_FUZZ_SECONDS sets the fuzzing time per target (15, for six targets).
set -euo pipefail
cd "$(dirname "$0")"
all_stages=(layers release sanitize tsan fuzz)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  case " ${all_stages[*]} " in
    *" $stage "*) ;;
    *) echo "usage: $0 [${all_stages[*]// /|}]..." >&2; exit 2 ;;
  esac
done
. tools/install-dependencies.sh
tarnwick_install_for_tests
jobs=${TARNWICK_JOBS:-$(nproc)}
export TARNWICK_JOBS=$jobs
# Warnings are errors in every build of the tests.
common=(-DTARNWICK_WERROR=ON)

stage_layers() {
  tools/check-layers.sh
}

stage_release() {
  # The program from three more builds, whose output must match the main build.
  local others=() build dir type compiler
  for build in debug-gcc:Debug:g++ release-clang:Release:clang++ debug-clang:Debug:clang++; do
    IFS=: read -r dir type compiler <<<"$build"
    cmake -S . -B "build/$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" \
      "${common[@]}" -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
    cmake --build "build/$dir" -j "$jobs" --target tarnwick >/dev/null
    others+=("$PWD/build/$dir/src/tarnwick")
  done
  # The main build: Release with g++, every test.
  # With the Python package's module and the R package's tests.
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
    "${common[@]}" -DTARNWICK_TESTS=ON -DTARNWICK_BENCH=ON -DTARNWICK_PYTHON=ON -DTARNWICK_R_TESTS=ON \
    "-DTARNWICK_OTHER_PROGRAMS=$(IFS=';'; echo "${others[*]}")" >/dev/null
  cmake --build build/release -j "$jobs" >/dev/null
  ctest --test-dir build/release --output-on-failure -j "$jobs"
  # The comparison of the builds must have run, not been left out.
  if ! ctest --test-dir build/release -N -R CrossBuild | grep -q 'Total Tests: [1-9]'; then
    echo "The comparison of the four builds' output was not run." >&2
    exit 1
  fi
}

stage_sanitize() {
  # Built by clang++ in Debug; any report (a leak included) fails the run.
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:abort_on_error=1
  cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    "${common[@]}" -DTARNWICK_TESTS=ON -DTARNWICK_SANITIZE=ON >/dev/null
  cmake --build build/sanitize -j "$jobs" >/dev/null
  # The tests labelled slow (long statistical and stress runs, which the
  # release stage runs) take many minutes under the sanitizers and are left
  # out here.
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE slow
}

stage_tsan() {
  # ThreadSanitizer cannot share a build with AddressSanitizer; any report of
  # a race fails the run.
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-gline-tables-only \
    -DCMAKE_CXX_COMPILER=clang++ "${common[@]}" -DTARNWICK_TSAN=ON -DTARNWICK_TESTS=ON -DTARNWICK_BENCH=OFF >/dev/null
  cmake --build build/tsan -j "$jobs" --target thread_tests >/dev/null
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads
  if ! ctest --test-dir build/tsan -N -L threads -R '^ParallelBootstrap\.' | grep -q 'Total Tests: [1-9]'; then
    echo "The tests of the bootstrap on threads did not run under ThreadSanitizer." >&2
    exit 1
  fi
}

stage_fuzz() {
  tools/fuzz.sh "${TARNWICK_FUZZ_SECONDS:-15}"
}

for stage in "${stages[@]}"; do
  echo "== stage $stage"
  "stage_$stage"
done
