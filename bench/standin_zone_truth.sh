#!/usr/bin/env bash
# How true the zone profiler's per-zone times are, in the stand-in game under
# wine: the game times its own leaf zones on the main thread (a time stamp right
# after BeginZone returns, one right before EndZone is called, --truth-file),
# and the plugin reports the same zones' exclusive times in Tamrisk.zones.csv
# (main-thread rows, summed over the windows). For each zone the script prints
# reported / true, and the time per call that the plugin leaves in (positive)
# or takes out beyond its own cost (negative), at a low and a high zone rate.
#
# Like with like: the plugin's hooks are live before the loop starts (the game
# waits --startup-ms first, and says whether they were), and the game stays up
# with no zones after the run until a report window has closed over its end
# (--linger-ms, with a report every second), so the windows cover the whole
# run. The call counts of both sides must then agree; a zone whose counts
# differ is marked.
#
# The reported microseconds rest on the plugin's own TSC calibration (250 ms at
# start-up), the game's on the TSC's rate over the whole loop: "clock" is the
# ratio of the two, already part of reported/true; "left in" is in counter
# ticks, so the calibration does not enter it. "less read" takes one of the
# game's own time-stamp reads off (the true time holds about one of the two
# reads in the zone, the reported time both): what the hooks themselves leave.
#
# Each figure is a sum over the run: a time slice the thread lost inside the
# few nanoseconds between the plugin's stamp and the game's lands in one call
# of the reported time only (the work loop runs to a deadline, so it makes up
# for a slice lost inside it). A zone's "max us reported" well above its
# "max us true" shows such a call; on a busy machine, run it again.
# Usage: bench/standin_zone_truth.sh [build folder, default build/windows] [seconds per run, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
seconds=${2:-5}
source bench/standin_game.sh
tamrisk_bench_game "$build" zone-truth
# The sample settings, with a report window every second.
sed 's/^ReportIntervalSeconds=.*/ReportIntervalSeconds=1/' Tamrisk.ini > "$game/Tamrisk.ini"

source scripts/wine-env.sh
tamrisk_wine_up
trap 'tamrisk_wine_down; rm -rf "$game"' EXIT

# One run: the label, then the game's options beyond the common ones.
run_case() {
  local label=$1
  shift
  rm -f "$game"/Tamrisk.*.csv "$game"/Tamrisk.log "$game"/truth.csv
  local output
  if ! output=$(cd "$game" && wine amnesiathebunker.exe --startup-ms 1500 --linger-ms 2500 --limit-fps 0 \
    --seconds "$seconds" --truth-file truth.csv "$@" 2>&1 | tr -d '\r') ||
    ! grep -q '^zone_truth:' <<<"$output" || [ ! -s "$game/Tamrisk.zones.csv" ]; then
    echo "$output"
    exit 1
  fi
  local plugin_mhz
  plugin_mhz=$(sed -n 's/.*TSC \([0-9.]*\) MHz.*/\1/p' "$game/Tamrisk.log" | head -n 1)
  awk -v label="$label" -v options="$*" -v plugin_mhz="$plugin_mhz" '
    FNR == 1 { file++ }
    # The game: "# tsc_hz= seconds= hooks_live_at_start= unrecorded= read_ticks=", then zone,calls,ticks,us,max_us.
    file == 1 && /^#/ {
      n = split($0, field, " ")
      for (i = 2; i <= n; i++) { split(field[i], kv, "="); meta[kv[1]] = kv[2] }
      next
    }
    file == 1 && FNR > 2 { zone[++zones] = $1; trueCalls[$1] = $2; trueTicks[$1] = $3; trueMax[$1] = $5; next }
    # The plugin: main-thread rows of every window, by path.
    file == 2 && FNR > 1 && $7 == "main" {
      path = $NF; n = split(path, part, "/"); name = part[n]
      if (!((name, path) in seen)) { seen[name, path] = 1; paths[name]++ }
      calls[name] += $8; excl[name] += $10
      if ($11 > maxUs[name]) maxUs[name] = $11
      if (name == "Deep") { deepRowCalls[$6] += $8; deepRowUs[$6] += $10; if ($6 > deepDepth) deepDepth = $6 }
      next
    }
    file == 3 && FNR > 1 { probeUs += $6; pairs += $7 }
    END {
      gameHz = meta["tsc_hz"]; pluginHz = plugin_mhz * 1e6
      printf "%s (%s): %.0f zone pairs/s over %.2f s\n", label, options, pairs / meta["seconds"], meta["seconds"]
      printf "  plugin hooks live when the loop started: %s; probe cost taken out: %.1f ns per pair\n",
        (meta["hooks_live_at_start"] == 1 ? "yes" : "NO"), (pairs ? probeUs * 1000 / pairs : 0)
      if (meta["unrecorded"] != 0) printf "  the game left %d zone ends untimed (too many names)\n", meta["unrecorded"]
      printf "  clock: the plugin'"'"'s TSC %.3f MHz / the game'"'"'s %.3f MHz over the loop = %.6f\n",
        pluginHz / 1e6, gameHz / 1e6, gameHz / pluginHz
      readNs = meta["read_ticks"] * 1e9 / gameHz
      printf "  the game'"'"'s own time-stamp read: %.1f ns (of its two in each zone, about one is in the reported time but not in the true one)\n", readNs
      printf "  %-20s %7s %8s %11s %11s %9s %8s %9s %9s %9s\n", "zone", "calls", "true", "true us", "reported", "rep/true",
        "left in", "less read", "max us", "max us"
      printf "  %-20s %7s %8s %11s %11s %9s %8s %9s %9s %9s\n", "", "", "us/call", "", "us", "", "ns/call", "ns/call",
        "true", "reported"
      for (z = 1; z <= zones; z++) {
        name = zone[z]
        trueUs = trueTicks[name] * 1e6 / gameHz
        reportedTicks = excl[name] * pluginHz / 1e6
        leftNs = trueCalls[name] ? (reportedTicks - trueTicks[name]) * 1e9 / gameHz / trueCalls[name] : 0
        mark = calls[name] == trueCalls[name] ? "" : sprintf("  calls differ: reported %d", calls[name])
        if (paths[name] > 1) mark = mark sprintf("  (%d paths)", paths[name])
        printf "  %-20s %7d %8.2f %11.1f %11.1f %9.5f %8.1f %9.1f %9.1f %9.1f%s\n", name, trueCalls[name],
          (trueCalls[name] ? trueUs / trueCalls[name] : 0), trueUs, excl[name], (trueUs > 0 ? excl[name] / trueUs : 0),
          leftNs, leftNs - readNs, trueMax[name], maxUs[name], mark
        allTrue += trueUs; allReported += excl[name]; allCalls += trueCalls[name]
        allLeft += reportedTicks - trueTicks[name]
      }
      allLeftNs = allCalls ? allLeft * 1e9 / gameHz / allCalls : 0
      printf "  %-20s %7d %8.2f %11.1f %11.1f %9.5f %8.1f %9.1f\n", "all leaf zones", allCalls,
        (allCalls ? allTrue / allCalls : 0), allTrue, allReported, (allTrue > 0 ? allReported / allTrue : 0), allLeftNs,
        allLeftNs - readNs
      # The Deep chain: nothing but BeginZone and EndZone calls, so every
      # reported nanosecond there is the hooks'"'"' (or the few instructions of the loop).
      if (deepDepth) {
        printf "  empty zones, reported exclusive per call: innermost Deep (no child) %.1f ns",
          deepRowUs[deepDepth] * 1000 / deepRowCalls[deepDepth]
        for (d in deepRowCalls) if (d + 0 < deepDepth + 0) { outerCalls += deepRowCalls[d]; outerUs += deepRowUs[d] }
        if (outerCalls) printf ", the Deep zones around it (one empty child each) %.1f ns", outerUs * 1000 / outerCalls
        printf "\n"
      }
    }
  ' FS=',' "$game/truth.csv" "$game/Tamrisk.zones.csv" "$game/Tamrisk.windows.csv"
}

# About 20 k pairs/s: long leaf zones. About 450 k pairs/s: shorter leaf zones
# and a chain of empty Deep zones in every frame.
run_case "low zone rate" --work-us 80
echo
run_case "high zone rate" --work-us 16 --deep-zones 40
