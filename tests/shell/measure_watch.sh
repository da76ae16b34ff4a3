#!/usr/bin/env bash
# Measures the folder watch of the program as the player runs it: linked, minimized, with the demo
# game in a Wine prefix under the home folder, a second installation whose accounts folder is a
# link into a synced folder, a third game on a drive of its own (an ext4 image on a loop device,
# added as the player's folder), and the development portal. How often the folder watchers'
# threads wake in a minute, idle and while the desktop works in the home folder and in the Wine
# prefix; then the time from a write of the saved-variables file (as the game saves: the old file,
# if any, renamed to .bak, a new one in its place) to the start of the round it triggers (the
# portal's first request), after each of:
#   1. the account folder on the drive removed and made anew while the program is stopped
#      (SIGSTOP), its saved-variables file written by the game later; on the drive, whose free
#      numbers are not scattered by the rest of the machine, the new folder gets the old one's;
#   2. the folder that the linked accounts folder leads to renamed away and made anew;
#   3. the drive unmounted and mounted again, before and after a round started from the tray;
#   4. an account's saved-variables folder a link into the synced folder that led nowhere when the
#      program started, the folder made with the save;
#   5. another such link, working at the start, whose folder is renamed away while a file is made
#      beside the link, the folder made anew with the save.
# Each write waits until no round has started for 21 s, so that the scheduler's 20 s between
# background rounds never holds it; a write that starts no round within 30 s shows as "none".
# The drive needs root (mount); without it, 1 and 3 are left out. About 6 minutes.
#   tests/shell/measure_watch.sh [build folder]    (default build/dev; needs the probe built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/dev}" && pwd)

if [ -z "${MONDRIVAK_MEASURE_INSIDE:-}" ]; then
  export MONDRIVAK_MEASURE_INSIDE=1
  exec "$here/with-display.sh" "$here/with-secret-service.sh" bash "$0" "$build"
fi

# Beside the build rather than in /tmp, whose other users would wake a watch that reaches it.
work=$(mktemp -d "$build/measure-watch.XXXXXX")
drive=$work/drive
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  mountpoint -q "$drive" 2>/dev/null && umount "$drive"
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{home,data,config,cache,run}
chmod 700 "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run WINEPREFIX=$work/home/.wine BROWSER=true
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
cp -R "$repo/scripts/demo/wine" "$WINEPREFIX"
game="$WINEPREFIX/drive_c/Program Files (x86)/World of Warcraft"
cp "$game/_retail_/WTF/Account/VIANDANTE/SavedVariables/Mondrivak.lua" "$work/Mondrivak.lua"
# The classic installation keeps its accounts in a synced folder, linked into the game.
synced=$HOME/Synced/Account
mkdir -p "$synced/VIANDANTE/SavedVariables" "$game/_classic_era_/WTF"
cp "$work/Mondrivak.lua" "$synced/VIANDANTE/SavedVariables/"
ln -s "$synced" "$game/_classic_era_/WTF/Account"

# A game on a drive of its own, added by the player as a folder.
roots='[]'
mkdir -p "$drive"
mkfs.ext4 -q -F "$work/drive.img" 16M >/dev/null
if mount -o loop "$work/drive.img" "$drive" 2>/dev/null; then
  mkdir -p "$drive/World of Warcraft"
  cp -R "$game/_retail_" "$drive/World of Warcraft/"
  roots=$(python3 -c 'import json,sys; print(json.dumps([sys.argv[1]]))' "$drive/World of Warcraft")
else
  echo "(no drive: mounting was refused; 1 and 3 are left out)"
fi
on_drive="$drive/World of Warcraft/_retail_/WTF/Account"

# Two accounts of the demo game in the Wine prefix keep their saved variables in the synced folder
# too, linked in: one whose folder is not there yet, one whose folder is.
accounts="$game/_retail_/WTF/Account"
mkdir -p "$accounts/LONTANO" "$accounts/VICINO" "$HOME/Synced/VICINO"
cp "$work/Mondrivak.lua" "$HOME/Synced/VICINO/"
ln -s "$HOME/Synced/LONTANO" "$accounts/LONTANO/SavedVariables"
ln -s "$HOME/Synced/VICINO" "$accounts/VICINO/SavedVariables"

source "$here/measure_common.sh"
start_portal
prepare_program
printf '{"settings":{"autostartApplied":true,"manualRoots":%s}}' "$roots" >"$state"
start_program
wait_first_round

watcher_threads() {
  local task
  for task in /proc/"$program"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = FolderWatcher ] && echo "${task##*/}"
  done
  return 0
}
expected=2
[ "$roots" != '[]' ] && expected=3
for _ in $(seq 500); do
  [ "$(watcher_threads | wc -l)" -ge "$expected" ] && break
  sleep 0.01
done
sleep 2
echo "folder watcher threads: $(watcher_threads | wc -l)"

# What a desktop does in the home folder and a running Wine in its prefix, once a second: a lock
# file made and removed, a settings file and the registry saved through a new file.
desktop() {
  while :; do
    : >"$HOME/.Xauthority-c" && rm -f "$HOME/.Xauthority-c"
    echo "$RANDOM" >"$HOME/.config.tmp" && mv "$HOME/.config.tmp" "$HOME/.recently-used"
    echo "$RANDOM" >"$WINEPREFIX/user.reg.tmp" && mv "$WINEPREFIX/user.reg.tmp" "$WINEPREFIX/user.reg"
    sleep 1
  done
}
switches() {
  local tid total=0
  for tid in $(watcher_threads); do
    total=$((total + $(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$program/task/$tid/status")))
  done
  echo "$total"
}
before=$(switches)
sleep 60
echo "wake-ups in 60 s, idle:               $(($(switches) - before)) (all watcher threads)"
desktop &
activity=$!
pids+=("$activity")
before=$(switches)
sleep 60
echo "wake-ups in 60 s, desktop at work:    $(($(switches) - before)) (all watcher threads)"
kill "$activity"

requested() { curl -fsS "$portal/_control/requests" | grep -q '"method"'; }
forget_requests() { curl -fsS -X DELETE "$portal/_control/requests" >/dev/null; }
# Waits until no round has started for 21 s (and the last one has long ended).
wait_quiet() {
  local quiet
  quiet=$(now_ms)
  forget_requests
  while (($(now_ms) - quiet < 21000)); do
    if requested; then
      forget_requests
      quiet=$(now_ms)
    fi
    sleep 0.5
  done
}
# Saves the file as the game does, once no round has started for 21 s, its folder made if it is not
# there, and prints the time to the next round's first request.
save_and_time() {
  wait_quiet
  mkdir -p "${1%/*}"
  [ ! -e "$1" ] || mv "$1" "$1.bak"
  cp "$work/Mondrivak.lua" "$1"
  local start
  start=$(now_ms)
  while (($(now_ms) - start < 30000)); do
    if requested; then
      echo "$(($(now_ms) - start)) ms"
      return
    fi
    sleep 0.02
  done
  echo none
}

inode() { stat -c %i "$1"; }
if [ "$roots" != '[]' ]; then
  was=$(inode "$on_drive")
  kill -STOP "$program"
  # The system frees the old folder's number a moment after the removal.
  for _ in $(seq 5); do
    rm -rf "$on_drive"
    sleep 0.2
    mkdir -p "$on_drive/VIANDANTE/SavedVariables"
    [ "$(inode "$on_drive")" = "$was" ] && break
  done
  same=another
  [ "$(inode "$on_drive")" = "$was" ] && same="the same"
  sleep 0.3
  kill -CONT "$program"
  echo "1. account folder made anew ($same number), program stopped:" \
    "$(save_and_time "$on_drive/VIANDANTE/SavedVariables/Mondrivak.lua")"
fi

mv "$synced" "$synced.old"
mkdir -p "$synced/VIANDANTE/SavedVariables"
cp "$work/Mondrivak.lua" "$synced/VIANDANTE/SavedVariables/"
echo "2. linked folder renamed away, made anew:   $(save_and_time "$synced/VIANDANTE/SavedVariables/Mondrivak.lua")"

if [ "$roots" != '[]' ]; then
  # Not while a round writes the game's feed there.
  wait_quiet
  umount "$drive"
  mount -o loop "$work/drive.img" "$drive"
  on_drive_saved="$on_drive/VIANDANTE/SavedVariables/Mondrivak.lua"
  echo "3. drive unmounted and mounted again:       $(save_and_time "$on_drive_saved")"
  echo "menu sync" >&"$to_program"
  echo "   after a round from the tray:           $(save_and_time "$on_drive_saved")"
fi

echo "4. link that led nowhere, folder made:      $(save_and_time "$HOME/Synced/LONTANO/Mondrivak.lua")"
mv "$HOME/Synced/VICINO" "$HOME/Synced/VICINO.old"
: >"$accounts/VICINO/bindings-cache.wtf"
echo "5. link's folder renamed away, file beside: $(save_and_time "$HOME/Synced/VICINO/Mondrivak.lua")"
echo "menu quit" >&"$to_program"
wait "$program" 2>/dev/null || true
