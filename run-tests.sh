#!/usr/bin/env bash
# Builds tarnwick and runs every test: the unit and program tests of the
# Release build, the same digits from Debug and Release builds with g++ and
# clang++, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the bootstrap and its threads
# under ThreadSanitizer, and a bounded fuzzing run.  TARNWICK_JOBS limits
# the parallel jobs (by default one per processor).
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-dependencies.sh
tarnwick_install_for_tests
jobs=${TARNWICK_JOBS:-$(nproc)}

# The program from three more builds, whose output must match the main build.
others=()
for build in debug-gcc:Debug:g++ release-clang:Release:clang++ debug-clang:Debug:clang++; do
  IFS=: read -r dir type compiler <<<"$build"
  cmake -S . -B "build/$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" \
    -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
  cmake --build "build/$dir" -j "$jobs" --target tarnwick >/dev/null
  others+=("$PWD/build/$dir/src/tarnwick")
done

# The main build: Release with g++, every test.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DTARNWICK_TESTS=ON -DTARNWICK_BENCH=ON \
  "-DTARNWICK_OTHER_PROGRAMS=$(IFS=';'; echo "${others[*]}")" >/dev/null
cmake --build build/release -j "$jobs" >/dev/null
ctest --test-dir build/release --output-on-failure -j "$jobs"
# The comparison of the builds must have run, not been left out.
if ! ctest --test-dir build/release -N -R CrossBuild | grep -q 'Total Tests: [1-9]'; then
  echo "The comparison of the four builds' output was not run." >&2
  exit 1
fi

# The whole suite again, built by clang++ in Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report (a leak included) fails the run.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:abort_on_error=1
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNWICK_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs" >/dev/null
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# The bootstraps of both methods, their threads and the program that runs
# them, built by clang++ with ThreadSanitizer (which cannot share a build
# with AddressSanitizer); any report of a race fails the run.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-gline-tables-only \
  -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_TSAN=ON -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target tarnwick parallel_bootstrap_test bootstrap_test \
  cli_test whole_report_test ml_bootstrap_test ml_program_test >/dev/null
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R \
  '^(ParallelBootstrap|Bootstrap|Cli|Replications/WholeReport|Pairs/GoldenPairReport|WholeReportSummary|MlBootstrap|MlProgram)\.'
if ! ctest --test-dir build/tsan -N -R '^ParallelBootstrap\.' | grep -q 'Total Tests: [1-9]'; then
  echo "The tests of the bootstrap on threads did not run under ThreadSanitizer." >&2
  exit 1
fi

# A bounded fuzzing run: about 30 s for each of the two targets.
tools/fuzz.sh 30
