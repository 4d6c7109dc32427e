#!/usr/bin/env bash
# Builds tarnwick and runs it on the bundled example data in examples/.
set -euo pipefail
cd "$(dirname "$0")"
. tools/install-dependencies.sh
tarnwick_install_dependencies
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick >/dev/null
cd examples
status=0
../build/release/src/tarnwick baseline.txt adapted.txt || status=$?
exit $status
