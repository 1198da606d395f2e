#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs bench_window of two builds side by side, in alternating order, on a private X server, and
# prints each figure's min/median/max for both.
#
#   bench/compare_window.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS] [BENCHMARK_FILTER]
#
# Each build folder holds bench/bench_window (configured with -DMIRELO_BUILD_BENCHMARKS=ON). One
# round runs every figure once in each build; the start figure pairs the program with the bare
# window 20 times per round and counts that pairs' median as the round's value.
set -euo pipefail

old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-5}
filter=${4:-.}
for build in "$old" "$new"; do
    [ -x "$build/bench/bench_window" ] || { echo "no $build/bench/bench_window" >&2; exit 2; }
done

source "$(dirname "$0")/../tools/lib/xserver.sh"
work=$(mktemp -d)
trap 'xserver_stop; rm -rf "$work"' EXIT

# A display of our own, without a window manager; it stays up between the programs.
xserver_start "$work/xvfb.log" -screen 0 1280x1024x24 || exit 1
display=$DISPLAY

for round in $(seq "$rounds"); do
    if ((round % 2)); then order=(old new); else order=(new old); fi
    for which in "${order[@]}"; do
        build=$old
        [ "$which" = new ] && build=$new
        echo "round $round: $which" >&2
        DISPLAY=$display "$build/bench/bench_window" --benchmark_filter="$filter" \
            --benchmark_format=json --benchmark_out="$work/$which-$round.json" \
            --benchmark_out_format=json >/dev/null 2>"$work/$which-$round.err" ||
            { cat "$work/$which-$round.err" >&2; exit 1; }
    done
done

python3 - "$work" "$rounds" <<'EOF'
import json, re, statistics, sys

work, rounds = sys.argv[1], int(sys.argv[2])
samples = {}  # (name, what) -> {"old": [...], "new": [...]}
order = []
for which in ("old", "new"):
    for r in range(1, rounds + 1):
        with open(f"{work}/{which}-{r}.json") as f:
            runs = json.load(f)["benchmarks"]
        for run in runs:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = re.sub(r"/(iterations:\d+|manual_time)", "", run["run_name"])
            values = {"ms": run["real_time"]}
            for counter in ("peak_MiB", "bare_ms", "ratio", "settled_ms"):
                if counter in run:
                    values[counter] = run[counter]
            for what, value in values.items():
                if name == "BM_PeakMemory" and what == "ms":
                    continue
                key = (name, what)
                if key not in samples:
                    samples[key] = {"old": [], "new": []}
                    order.append(key)
                samples[key][which].append(value)

def fmt(values):
    if not values:
        return "n/a"
    return "%.3g / %.3g / %.3g" % (min(values), statistics.median(values), max(values))

print(f"| figure | unit | old min / median / max | new min / median / max |")
print("|---|---|---|---|")
for key in order:
    name, what = key
    print(f"| {name} | {what} | {fmt(samples[key]['old'])} | {fmt(samples[key]['new'])} |")
EOF
