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
source "$here/measure_common.sh"
start_portal
prepare_program
started=$(now_ms)
start_program
# Sends one control line and waits for the answer that begins with the prefix.
ask() {
  echo "$1" >&"$to_program"
  local line
  while read -r -u "$from_program" line; do
    [[ "$line" == "$2"* ]] && { echo "$line"; return; }
  done
}
wait_first_round
finished=$(now_ms)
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
