#!/usr/bin/env bash
# Measures the program: the time from its start to the end of its first round (linked, with the
# demo game folder and the development portal), and the resident memory of its whole process tree
# with the window shown and after the window has been hidden for a minute.
#   tests/shell/measure.sh [build folder]    (default build/dev; needs the sync engine built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/dev}" && pwd)

if [ -z "${MONDRIVAK_MEASURE_INSIDE:-}" ]; then
  export MONDRIVAK_MEASURE_INSIDE=1
  exec "$here/with-display.sh" "$here/with-secret-service.sh" bash "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{home,data,config,cache,run}
chmod 700 "$work/run"
cp -R "$repo/scripts/demo/wine" "$work/wine"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run WINEPREFIX=$work/wine BROWSER=true
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# The resident memory of a process and all its descendants, in kB.
rss_tree() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# The proportional share (shared pages split among the processes that map them), in kB.
pss_tree() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
descendants() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do descendants "$child"; done
}

"$build/tools/dev-portal/mondrivak-dev-portal" --port 0 >"$work/portal.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/portal.out" ] && break; sleep 0.1; done
port=$(head -n1 "$work/portal.out")
portal=http://127.0.0.1:$port

app_id=$(sed -n 's/^MONDRIVAK_APP_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
token=$(curl -fsS -X POST -H 'Content-Type: application/json' -d '{}' "$portal/_control/tokens" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
"$build/tests/shell/mondrivak-demo-helper" store-token "$app_id" <<<"$token"

state=$XDG_DATA_HOME/$app_id/state.json
started=$(date +%s%N)
coproc PROGRAM {
  MONDRIVAK_PROBE_PORTAL=$portal exec "$build/tests/shell/mondrivak-companion-probe" 2>"$work/program.log"
}
program=$PROGRAM_PID
pids+=("$program")
for _ in $(seq 6000); do
  [ -f "$state" ] && grep -q applicata "$state" && break
  sleep 0.01
done
finished=$(date +%s%N)
grep -q applicata "$state" || { echo "no finished round"; exit 1; }
echo "start-up to the end of the first round: $(((finished - started) / 1000000)) ms"

sleep 5
memory() {
  echo "resident $(($(rss_tree "$program") / 1024)) MB, proportional $(($(pss_tree "$program") / 1024)) MB" \
    "($(descendants "$program" | wc -l) processes)"
}
echo "memory, window shown:           $(memory)"
echo close >&"${PROGRAM[1]}"
sleep 60
echo "memory, window hidden for 60 s: $(memory)"
echo "menu quit" >&"${PROGRAM[1]}"
wait "$program" 2>/dev/null || true
