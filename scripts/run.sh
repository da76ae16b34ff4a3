#!/usr/bin/env bash
# Tries the companion on this machine: installs what is missing, builds the development
# configuration, starts the development portal on 127.0.0.1:3000 and a demo game folder (a Wine
# prefix with a game root holding _retail_ and _classic_era_, and an account with queued signups),
# then starts the program against them with a home of its own under build/demo.
#
# With a display the window opens there: press "Collega il tuo account" and approve the code on
# the page that opens. Without one the program runs on a virtual display, already linked; the
# script waits for the first round, saves a screenshot of the window and prints what happened.
# Ctrl-C stops everything that the script started.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build/dev
demo=$repo/build/demo
port=3000

if [ -z "${MONDRIVAK_DEMO_SESSION:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/configure-demo.sh >/dev/null
  # What the demo runs, not the tests.
  cmake --build --preset dev -j "${JOBS:-$(nproc)}" --target mondrivak-companion \
    mondrivak-companion-window mondrivak-dev-portal mondrivak-demo-helper
  # A D-Bus session of its own, so that the demo's token goes into a keyring of its own.
  export MONDRIVAK_DEMO_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

pids=()
cleanup() {
  trap - EXIT INT TERM
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${keyring_pid:-}" ] && kill -TERM "$keyring_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'echo; echo "Stopping."; exit 0' INT TERM

say() { printf '%s\n' "$*"; }

# Waits until the command succeeds, up to the given number of tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for ((t = 0; t < tenths; t++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

rm -rf "$demo"
mkdir -p "$demo"/{home,data,config,cache,run}
chmod 700 "$demo/run"
cp -R scripts/demo/wine "$demo/wine"
export HOME=$demo/home XDG_DATA_HOME=$demo/data XDG_CONFIG_HOME=$demo/config
export XDG_CACHE_HOME=$demo/cache XDG_RUNTIME_DIR=$demo/run WINEPREFIX=$demo/wine
# Addresses that the program opens go to this session's browser, if any.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

keyring_env=$(printf demo | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
keyring_pid=$(printf '%s\n' "$keyring_env" | sed -n 's/^GNOME_KEYRING_PID=//p')

"$build/tools/dev-portal/mondrivak-dev-portal" --port "$port" >"$demo/portal.log" 2>&1 &
pids+=($!)
if ! wait_for 100 test -s "$demo/portal.log" || ! kill -0 "${pids[-1]}" 2>/dev/null; then
  say "The development portal did not start (is 127.0.0.1:$port in use?):"
  cat "$demo/portal.log"
  exit 1
fi
portal=http://127.0.0.1:$port

headless=
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$demo/display" 2>"$demo/xvfb.log" &
  pids+=($!)
  wait_for 100 test -s "$demo/display" || { say "Xvfb did not start."; exit 1; }
  export DISPLAY=":$(head -n1 "$demo/display")"
  # A notification area on the virtual display, as a desktop has one.
  trayer --edge top >/dev/null 2>&1 &
  pids+=($!)
fi

app_id=$(sed -n 's/^MONDRIVAK_APP_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
state=$XDG_DATA_HOME/$app_id/state.json
game="$WINEPREFIX/drive_c/Program Files (x86)/World of Warcraft"

if [ -n "$headless" ]; then
  # Nobody can press "Collega" here: the player is linked already, as after an approved code.
  token=$(curl -fsS -X POST -H 'Content-Type: application/json' -d '{}' \
    "$portal/_control/tokens" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
  "$build/tests/shell/mondrivak-demo-helper" store-token "$app_id" <<<"$token"
fi

started=$(date +%s%N)
"$build/src/shell/mondrivak-companion" >"$demo/program.log" 2>&1 &
program=$!
pids+=($program)

say "Development portal: $portal (log: $demo/portal.log)"
say "Game folder:        $game"
say "Program data:       $XDG_DATA_HOME/$app_id"

if [ -z "$headless" ]; then
  say ""
  say "The window is open. Press \"Collega il tuo account\" and approve the code on the page that"
  say "opens (or at $portal/device). Ctrl-C stops everything."
  wait "$program" || true
  exit 0
fi

round_done() {
  [ -f "$state" ] && grep -q 'applicata' "$state"
}
if wait_for 1200 round_done; then
  finished=$(date +%s%N)
  say "First round finished $(((finished - started) / 1000000)) ms after the start."
else
  say "No finished round after 120 s; see $demo/program.log."
fi
# The window of the window's process (the program's own process has hidden windows of that name).
window_id() {
  xwininfo -root -tree 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "Mondrivak Companion": ("mondrivak-companion-window".*/\1/p' |
    tail -n1
}
# A shot of the window into the file; fails while there is no window.
shoot() {
  local id geometry x y w h
  id=$(window_id)
  # Without an id, xwininfo waits for a click on a window.
  [ -n "$id" ] && geometry=$(xwininfo -id "$id" 2>/dev/null) || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
  h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
  "$build/tests/shell/mondrivak-demo-helper" screenshot "$1" "$x" "$y" "$w" "$h" 2>/dev/null
}
# The window's process and its page start after the program, later still on a busy machine: the
# page has rendered once two shots half a second apart are the same and hold more than an empty
# window, whose picture packs into a few kilobytes.
shown=
for ((end = SECONDS + 60; SECONDS < end; )); do
  if shoot "$demo/shot.png" && [ "$(stat -c %s "$demo/shot.png")" -gt 10000 ] &&
    cmp -s "$demo/shot.png" "$demo/window.png"; then
    shown=1
    break
  fi
  mv -f "$demo/shot.png" "$demo/window.png" 2>/dev/null || true
  sleep 0.5
done
rm -f "$demo/shot.png"
if [ -n "$shown" ]; then
  say "Screenshot of the window, $((($(date +%s%N) - started) / 1000000)) ms after the start:" \
    "$demo/window.png"
else
  rm -f "$demo/window.png"
  say "The window's page did not show within 60 s; see $demo/program.log."
fi

requests=$(curl -fsS "$portal/_control/requests" || echo '{"requests": []}')
STATE=$state GAME=$game REQUESTS=$requests python3 - <<'EOF'
import json, os

game = os.environ["GAME"]
print()
print("Installations found:")
for flavor in sorted(os.listdir(game)):
    info = os.path.join(game, flavor, ".flavor.info")
    if not os.path.isfile(info):
        continue
    addons = os.path.join(game, flavor, "Interface", "AddOns")
    toc = os.path.join(addons, "Mondrivak", "Mondrivak.toc")
    version = None
    if os.path.isfile(toc):
        for line in open(toc, encoding="utf-8"):
            if line.startswith("## Version:"):
                version = line.split(":", 1)[1].strip()
    feed = os.path.join(addons, "Mondrivak_Feed", "Feed.lua")
    addon = f"addon {version} installed" if version else "no addon"
    written = f"Feed.lua written ({os.path.getsize(feed)} bytes)" if os.path.isfile(feed) else "no feed"
    print(f"  {flavor:16} {addon}, {written}")

posts = [r for r in json.loads(os.environ["REQUESTS"]).get("requests", [])
         if r.get("method") == "POST" and r.get("path") == "/api/addon/v1/signups"]
print()
print(f"Signup posts received by the portal: {len(posts)}")

print()
print("Activity:")
try:
    state = json.load(open(os.environ["STATE"], encoding="utf-8"))
    for entry in state.get("activity", []):
        print(f"  [{entry.get('tone')}] {entry.get('text')}")
except (OSError, ValueError):
    print("  (no state.json yet)")
EOF

say ""
say "The program keeps running in the tray of the virtual display. Ctrl-C stops everything."
wait "$program" || true
