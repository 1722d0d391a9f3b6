#!/usr/bin/env bash
# zonewright on a parameter file of 10,000 partitions: load and show, Modify, Delete and Save on a
# real window under a virtual X server, each beside the model alone. Prints a Markdown table of
# medians. Usage: scripts/bench-zonewright.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run scripts/install-deps.sh" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zonewright_bench >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/zonewright_bench"
