#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz, and runs each target for a
# bounded time, starting from the seed corpus in fuzz/corpus/.  Fails on any
# crash, leak, time-out, excess memory or sanitizer report; the inputs that
# caused them are kept in build/fuzz/findings/<target>/.
#
#   tools/fuzz.sh [seconds-per-target]     (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;;
esac

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "${TARNWICK_JOBS:-$(nproc)}" --target fuzz_data_file fuzz_run fuzz_options \
  fuzz_table fuzz_bayes fuzz_table_run >/dev/null

# Any report ends the run with an error.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:abort_on_error=1

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings=build/fuzz/findings
status=0

# target, longest input, time limit for one input, dictionary.  A whole run
# on a never-fitting set of a few hundred levels refits it 1000 times, which
# takes seconds in this instrumented build; a data file or a table alone
# takes milliseconds; a command line runs the program twice on small data; a
# Bayesian run of two sets takes a fraction of a second, and a table run
# fits and compares every one of its conditions.  An input slower than
# libFuzzer's default report of slow units (10 s) but within the time limit
# is no finding: on a loaded machine a wide Bayesian grid takes that long.
for entry in data_file:4096:5:tarnwick run:2048:25:tarnwick options:512:25:options \
    table:8192:5:tarnwick bayes:2048:25:tarnwick table_run:4096:25:tarnwick; do
  IFS=: read -r target max_len timeout dict <<<"$entry"
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts"
  echo "Fuzzing fuzz_$target for $seconds s"
  # The whole-run targets work in a temporary directory of their own, since
  # the run writes its plot-data files into the working directory.
  if ! (cd "$dir" && TMPDIR=$dir "$root/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" \
          -timeout="$timeout" -report_slow_units="$timeout" -max_len="$max_len" \
          -rss_limit_mb=2048 -print_final_stats=1 \
          -dict="$root/fuzz/$dict.dict" -artifact_prefix="$dir/artifacts/" \
          "$dir/corpus" "$root/fuzz/corpus/$target" </dev/null) >"$dir/log" 2>&1; then
    status=1
  fi
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$dir/log"; then
    status=1
  fi
  if [ -n "$(ls -A "$dir/artifacts")" ]; then
    status=1
    mkdir -p "$findings/$target"
    cp "$dir/artifacts/"* "$findings/$target/"
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$dir/log" || true
  if [ $status -ne 0 ]; then
    echo "fuzz_$target failed:"
    tail -n 40 "$dir/log"
    [ -d "$findings/$target" ] && echo "Inputs kept in $findings/$target/"
    exit 1
  fi
done
echo "Fuzzing found nothing."
