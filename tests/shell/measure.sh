#!/usr/bin/env bash
# Measures the program as the player runs it all day: linked, with the demo game folder and the
# development portal. The proportional memory of its whole process tree after a minimized start
# with an unchanged version marker once the first round has ended, with the window shown, and
# after the window has been closed for longer than the grace period; the time from "Apri" to the
# page showing its first snapshot; the time from start to the end of the first round.
#   tests/shell/measure.sh [build folder]    (default build/dev; needs the sync engine built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/dev}" && pwd)
# Longer than the program's grace period for a hidden window.
hidden_seconds=${MONDRIVAK_MEASURE_HIDDEN_SECONDS:-65}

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

descendants() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do descendants "$child"; done
}
# The proportional share (shared pages split among the processes that map them), in kB.
pss_tree() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
rss_tree() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
memory() {
  echo "proportional $(($(pss_tree "$program") / 1024)) MB, resident $(($(rss_tree "$program") / 1024)) MB" \
    "($(descendants "$program" | wc -l) processes)"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

"$build/tools/dev-portal/mondrivak-dev-portal" --port 0 >"$work/portal.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/portal.out" ] && break; sleep 0.1; done
port=$(head -n1 "$work/portal.out")
portal=http://127.0.0.1:$port

app_id=$(sed -n 's/^MONDRIVAK_APP_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
token=$(curl -fsS -X POST -H 'Content-Type: application/json' -d '{}' "$portal/_control/tokens" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
"$build/tests/shell/mondrivak-demo-helper" store-token "$app_id" <<<"$token"

# A notification area, as the player's desktop has: without one the minimized start would show
# the window and closing it would end the program.
trayer --edge top >/dev/null 2>&1 &
pids+=($!)

# The daily start with the system: minimized, the version unchanged since the last run.
mkdir -p "$XDG_DATA_HOME/$app_id"
printf '%s' "$version" >"$XDG_DATA_HOME/$app_id/last-run-version"
state=$XDG_DATA_HOME/$app_id/state.json
started=$(now_ms)
coproc PROGRAM {
  MONDRIVAK_PROBE_PORTAL=$portal exec "$build/tests/shell/mondrivak-companion-probe" --minimized \
    2>"$work/program.log"
}
program=$PROGRAM_PID
pids+=("$program")
exec {to_program}>&"${PROGRAM[1]}" {from_program}<&"${PROGRAM[0]}"
# Sends one control line and waits for the answer that begins with the prefix.
ask() {
  echo "$1" >&"$to_program"
  local line
  while read -r -u "$from_program" line; do
    [[ "$line" == "$2"* ]] && { echo "$line"; return; }
  done
}
for _ in $(seq 6000); do
  [ -f "$state" ] && grep -q applicata "$state" && break
  sleep 0.01
done
finished=$(now_ms)
grep -q applicata "$state" || { echo "no finished round"; exit 1; }
echo "start-up to the end of the first round:   $((finished - started)) ms"

sleep 5
echo "memory, minimized start after the round:  $(memory)"

opened=$(now_ms)
ask "menu open" done >/dev/null
until [ "$(ask "js String(document.querySelector('.status-line') !== null)" "js ")" = "js true" ]; do
  sleep 0.02
done
echo "\"Apri\" to the page showing its snapshot:  $(($(now_ms) - opened)) ms"

sleep 5
echo "memory, window shown:                     $(memory)"
ask close done >/dev/null
sleep "$hidden_seconds"
echo "memory, window closed for $hidden_seconds s:         $(memory)"
ask "menu quit" done >/dev/null
wait "$program" 2>/dev/null || true
