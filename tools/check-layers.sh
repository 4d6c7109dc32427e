#!/usr/bin/env bash
# Checks that no include in src/ runs up the layers.  Each directory of src/
# has a rank; a file may include files of its own directory and of lower
# ranks only:
#   0 records        the plain records every layer shares
#   1 numerics       general numerical routines: minimisers, percentiles, selection
#   1 parallel       the core count, the thread policies and the parallel loop
#   1 platform       the operating system's signals and files
#   1 probit         the classic probit arithmetic, in single precision
#   1 distributions  distribution functions in double precision
#   2 ml, bayes      the maximum-likelihood and Bayesian fits
#   3 bootstrap      the generators and the bootstraps of the methods
#   4 methods        the methods: a data set to its fit, a pair to its comparison
#   5 messages       the words of the program's cautions and messages
#   6 input          reading numbers, data files and tables
#   7 output         the report, the plot-data files and the results document
#   8 program        the command line, the run sequence and the entry point
# Prints each offending include and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"
rank() {
  case $1 in
    records) echo 0 ;;
    numerics | parallel | platform | probit | distributions) echo 1 ;;
    ml | bayes) echo 2 ;;
    bootstrap) echo 3 ;;
    methods) echo 4 ;;
    messages) echo 5 ;;
    input) echo 6 ;;
    output) echo 7 ;;
    program) echo 8 ;;
    *) echo "" ;;
  esac
}
status=0
for dir in */; do
  dir=${dir%/}
  own=$(rank "$dir")
  if [ -z "$own" ]; then
    echo "src/$dir has no rank in tools/check-layers.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#include "([^/"]+)\/.*/\1/' <<<"$text")
    [ "$target" = "$dir" ] && continue
    theirs=$(rank "$target")
    if [ -z "$theirs" ] || [ "$theirs" -ge "$own" ]; then
      echo "src/$file:$line: $dir (rank $own) includes $target (rank ${theirs:-none}): $text" >&2
      status=1
    fi
  done < <(grep -n -H -E '^[[:space:]]*#include "[^/"]+/' -r "$dir" || true)
done
[ $status -eq 0 ] && echo "The includes of src/ keep to the layers."
exit $status
