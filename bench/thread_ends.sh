#!/usr/bin/env bash
# The load balance of a run's bootstrap: traces the threads' starts and ends
# with strace and prints, for each team of workers, how long it ran (from
# its first thread's start to its last thread's end) and the spread of its
# threads' ends (the last end less the first).  A spread of about a chunk's
# time is what the chunks allow; strace adds some 0.05 ms to each end.
#
#   bench/thread_ends.sh [RUNS] -- PROGRAM ARGUMENTS...
#   bench/thread_ends.sh 5 -- build/release/src/tarnwick --method ml --threads 15 \
#       bench/heavy_set1.txt bench/heavy_set2.txt 5000
set -euo pipefail
runs=1
if [ "${1:-}" != "--" ]; then runs=$1; shift; fi
[ "${1:-}" = "--" ] && shift
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
for _ in $(seq "$runs"); do
  strace -f -ttt -e trace=clone3,clone,exit -o "$trace" "$@" >/dev/null
  awk '/clone3?\(/ {print "start", $2} / exit\(/ {print "end", $2}' "$trace" | awk '
    $1 == "start" && last != "start" { team++; began[team] = $2 }
    $1 == "end" && last != "end" { first[team] = $2 }
    $1 == "end" { ended[team] = $2 }
    { last = $1 }
    END {
      for (t = 1; t <= team; t++)
        printf "team %d: %.1f ms, ends spread over %.2f ms   ", t,
               (ended[t] - began[t]) * 1000, (ended[t] - first[t]) * 1000
      print ""
    }'
done
