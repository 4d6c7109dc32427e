#!/usr/bin/env bash
# Builds tarnwick and runs it on the bundled example data in examples/.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-dependencies.sh
tarnwick_install_for_examples
# A build of its own without the tests, whose toolchain this script does not
# install.
cmake -S . -B build/examples -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF -DTARNWICK_PYTHON=ON >/dev/null
cmake --build build/examples -j "$(nproc)" --target tarnwick tarnwick_python >/dev/null
# The Python and R packages, installed where the system's Python 3 and R
# find them (tools/install-packages.sh says where).
TARNWICK_JOBS="${TARNWICK_JOBS:-$(nproc)}" tools/install-packages.sh build/examples
cd examples
status=0
../build/examples/src/tarnwick baseline.txt adapted.txt || status=$?
# The figure of the run, unless the run itself failed (status 1): the
# plotter runs the same tarnwick on the same files with --json and draws from
# its results document.  The status is the run's, or the plotter's when the
# run was complete and the figure failed.
if [ "$status" -ne 1 ]; then
  plot_status=0
  ../tools/tarnwick-plot --tarnwick ../build/examples/src/tarnwick --xlabel "log10 contrast" \
    baseline.txt adapted.txt || plot_status=$?
  if [ "$plot_status" -eq 0 ]; then
    printf '\nFigure of the fits and the bootstrap distributions: examples/tarnwick-plot.svg\n'
  elif [ "$status" -eq 0 ]; then
    status=$plot_status
  fi
fi
exit $status
