#!/usr/bin/env bash
# One case of the windows_program.* tests: run.sh <case> <work folder>. It runs on a display of
# its own (tests/shell/with-display.sh) with a notification area (trayer), in a fresh copy of the
# test run's Wine prefix, against the development portal on the Linux side. The environment
# (MSI, NEXT_MSI, PORT, …) comes from tests/windows_program/CMakeLists.txt.
set -euo pipefail
case_name=$1
work=$2

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cp -a "$PREFIX_TEMPLATE" "$WINEPREFIX"
drive_c=$WINEPREFIX/drive_c
program_dir="$drive_c/Program Files/Mondrivak Companion"
program='C:\Program Files\Mondrivak Companion\mondrivak-companion.exe'
portal=http://127.0.0.1:$PORT
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# The stand-in window process logs what the program sends it and sends what is appended here.
export MONDRIVAK_STAND_IN_LOG="Z:$work/window.log" MONDRIVAK_STAND_IN_CALLS="Z:$work/calls"
: >"$work/window.log"
: >"$work/calls"

background=()
finish() {
    for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- the window's log:" >&2
    cat "$work/window.log" >&2
    exit 1
}

# Waits up to $1 seconds for the rest of the arguments, a command, to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

trayer --edge top --widthtype request --expand false >"$work/trayer.log" 2>&1 &
background+=($!)

install_package() {
    wine msiexec /i "Z:$1" /passive
    wineserver -w
}

# The value of one registry value, as `wine reg query` prints it after its type.
registry_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The Add/Remove entry of the program: its version, or nothing.
installed_version() {
    local key
    for key in $(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -o '{[^}]*}'); do
        if [ "$(registry_value "$uninstall_key\\$key" DisplayName)" = "Mondrivak Companion" ]; then
            registry_value "$uninstall_key\\$key" DisplayVersion
        fi
    done
}

start_portal() {
    "$DEV_PORTAL" --port "$PORT" >"$work/portal.log" 2>&1 &
    local pid=$!
    background+=("$pid")
    # It prints its port once it listens; it ends at once when the port is taken.
    listening() { [ -s "$work/portal.log" ] || ! kill -0 "$pid" 2>/dev/null; }
    wait_for 30 listening && kill -0 "$pid" 2>/dev/null ||
        fail "the portal did not start on port $PORT (configuring the build again picks a free one): $(cat "$work/portal.log")"
}

portal_control() {
    curl -sf -X "$1" "$portal/_control/$2" -H 'Content-Type: application/json' --data "${3:-{\}}"
}

start_program() {
    wine "$program" "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    background+=("$program_pid")
}

# Sends a call as the page would, through the stand-in window.
call() {
    printf '{"name":"%s","args":{}}\n' "$1" >>"$work/calls"
}

log_has() {
    grep -q -- "$1" "$work/window.log"
}

shows() {
    grep -c '"kind":"show' "$work/window.log" || true
}

# The newest update state that the window received: its kind and version.
update_state() {
    python3 - "$work/window.log" <<'PY'
import json, sys
state = {}
for line in open(sys.argv[1], encoding="utf-8"):
    message = json.loads(line)
    if message.get("kind") == "event" and message.get("name") == "updateState":
        state = json.loads(message["payload"])["state"]
print(state.get("kind", ""), state.get("version", ""))
PY
}

# The processes of this prefix whose command line matches.
processes() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            echo "$pid"
    done
}

instances() {
    processes 'Companion\\mondrivak-companion\.exe' | wc -l
}

# Stores a fresh token of the portal where the program keeps it, through the program's own
# credential entry (the demo helper, run beside the program's libraries).
link() {
    mkdir -p "$work/helper"
    cp "$program_dir"/*.dll "$DEMO_HELPER" "$work/helper/"
    local token
    token=$(portal_control POST tokens | sed -n 's/.*"token" *: *"\([^"]*\)".*/\1/p')
    [ -n "$token" ] || fail "the portal gave no token"
    printf '%s\n' "$token" | wine "$work/helper/mondrivak-demo-helper.exe" store-token \
        "$APP_IDENTIFIER" || fail "the token could not be stored"
}

# Two game roots, one named in the 32-bit view of the registry and one in the 64-bit view, each
# with the flavours of the demo game; the queued signups are in the first.
place_games() {
    mkdir -p "$drive_c/Games"
    cp -a "$GAME/Program Files (x86)/World of Warcraft" "$drive_c/Games/WoW32"
    cp -a "$GAME/Program Files (x86)/World of Warcraft" "$drive_c/Games/WoW64"
    rm -rf "$drive_c/Games/WoW64/_retail_/WTF"
    wine reg add "$uninstall_key\\World of Warcraft" /reg:32 /f \
        /v UninstallString /d '"C:\Games\WoW32\Uninstall.exe" --uid=wow_itit' >/dev/null
    wine reg add "$uninstall_key\\World of Warcraft" /reg:32 /f \
        /v InstallLocation /d 'C:\Games\WoW32' >/dev/null
    wine reg add "$uninstall_key\\World of Warcraft Beta" /reg:64 /f \
        /v UninstallString /d '"C:\Games\WoW64\Uninstall.exe" --uid=wow_beta' >/dev/null
    wine reg add "$uninstall_key\\World of Warcraft Beta" /reg:64 /f \
        /v InstallLocation /d 'C:\Games\WoW64' >/dev/null
}

feeds_written() {
    local game
    for game in WoW32 WoW64; do
        [ -f "$drive_c/Games/$game/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua" ] ||
            return 1
    done
}

# The next version's package, offered by the portal's update manifest.
offer_update() {
    local package=$1
    local signature
    signature=$(base64 -w0 "$NEXT_MSI.minisig")
    local manifest
    manifest=$(printf '{"version":"%s","notes":"App: prova","platforms":{"windows-x86_64":{"url":"%s","signature":"%s"}}}' \
        "$NEXT_VERSION" "$portal/companion/next.msi" "$signature")
    local escaped=${manifest//\"/\\\"}
    portal_control POST script "{\"path\":\"/companion/latest.json\",\"status\":200,\"body\":\"$escaped\"}" >/dev/null
    portal_control POST script "{\"path\":\"/companion/next.msi\",\"status\":200,\"contentType\":\"application/octet-stream\",\"bodyFile\":\"$package\"}" >/dev/null
}

case $case_name in
Package)
    install_package "$MSI"
    for file in mondrivak-companion.exe mondrivak-companion-window.exe Qt6Core.dll \
        platforms/qwindows.dll tls/qschannelbackend.dll addon/Mondrivak/Mondrivak.toc; do
        [ -f "$program_dir/$file" ] || fail "$file was not installed"
    done
    # Programs of the GUI subsystem open no console; the program's main thread keeps the
    # system's default stack reserve of 1 MiB.
    for file in mondrivak-companion.exe mondrivak-companion-window.exe; do
        headers=$("$OBJDUMP" -p "$program_dir/$file")
        grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" ||
            fail "$file is no program of the GUI subsystem"
    done
    headers=$("$OBJDUMP" -p "$program_dir/mondrivak-companion.exe")
    grep -q '^SizeOfStackReserve[[:space:]]*0*100000$' <<<"$headers" ||
        fail "the stack reserve is not 1 MiB"
    [ "$(installed_version)" = "$VERSION" ] || fail "no Add/Remove entry of version $VERSION"
    find "$drive_c" -name 'Mondrivak Companion.lnk' | grep -q . || fail "no Start-menu shortcut"

    wine msiexec /x "Z:$MSI" /passive
    wineserver -w
    [ ! -e "$program_dir/mondrivak-companion.exe" ] || fail "the program was not removed"
    [ -z "$(installed_version)" ] || fail "the Add/Remove entry was not removed"
    ! find "$drive_c" -name 'Mondrivak Companion.lnk' | grep -q . || fail "the shortcut stayed"
    ;;
Round)
    install_package "$MSI"
    place_games
    start_portal
    link
    start_program --minimized
    wait_for 120 feeds_written || fail "no Feed.lua in both installations"
    for game in WoW32 WoW64; do
        for flavour in _retail_ _classic_era_; do
            [ -f "$drive_c/Games/$game/$flavour/Interface/AddOns/Mondrivak/Mondrivak.toc" ] ||
                fail "the addon is missing in $game/$flavour"
        done
        feed="$drive_c/Games/$game/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua"
        "$LUA" -e "dofile([[$feed]]) assert(type(MondrivakFeed) == 'table')" ||
            fail "lua5.1 does not load the feed of $game"
    done
    posted=$(portal_control GET requests | python3 -c '
import base64, json, sys
for request in json.load(sys.stdin)["requests"]:
    if request["method"] == "POST" and request["path"] == "/api/addon/v1/signups":
        for action in json.loads(base64.b64decode(request["bodyBase64"]))["actions"]:
            print(action["id"])')
    for id in demo0001signup demo0002signup; do
        grep -qx "$id" <<<"$posted" || fail "the signup $id was not posted"
    done
    ;;
SecondStart)
    install_package "$MSI"
    start_program --minimized
    # The first start of a version shows its window even when minimized.
    wait_for 60 log_has '"kind":"show' || fail "the first start showed no window"
    before=$(shows)
    wine "$program" --minimized || fail "the second start ended with $?"
    shown_again() { [ "$(shows)" -gt "$before" ]; }
    wait_for 30 shown_again || fail "the running instance did not show its window"
    [ "$(instances)" = 1 ] || fail "$(instances) instances run"
    ;;
StartWithSystem)
    install_package "$MSI"
    start_program
    expected="\"$program\" --minimized"
    has_run_value() { [ "$(registry_value "$run_key" 'Mondrivak Companion')" = "$expected" ]; }
    no_run_value() { [ -z "$(registry_value "$run_key" 'Mondrivak Companion')" ]; }
    wait_for 60 has_run_value || fail "the first start did not write the Run value"
    wait_for 60 log_has '"kind":"show' || fail "the first start showed no window"
    call disable_start_with_system
    wait_for 30 no_run_value || fail "the Run value stayed"
    call enable_start_with_system
    wait_for 30 has_run_value || fail "the Run value did not come back"
    ;;
SelfUpdate | TamperedUpdate)
    install_package "$MSI"
    start_portal
    package=$NEXT_MSI
    if [ "$case_name" = TamperedUpdate ]; then
        package=$work/tampered.msi
        cp "$NEXT_MSI" "$package"
        # One byte in the middle of the package, after it was signed.
        size=$(stat -c %s "$package")
        printf '\x5a' | dd of="$package" bs=1 seek=$((size / 2)) conv=notrunc status=none
    fi
    offer_update "$package"
    start_program
    offered() { [ "$(update_state)" = "available $NEXT_VERSION" ]; }
    wait_for 60 offered || fail "the update was not offered"
    call installUpdate
    if [ "$case_name" = SelfUpdate ]; then
        status=0
        wait "$program_pid" || status=$?
        [ "$status" = 0 ] || fail "the program ended with $status"
        wineserver -w
        [ "$(installed_version)" = "$NEXT_VERSION" ] ||
            fail "version $(installed_version) is installed, not $NEXT_VERSION"
        [ -f "$program_dir/mondrivak-companion.exe" ] || fail "the program's files are gone"
    else
        refused() { [ "$(update_state)" = "failed $NEXT_VERSION" ]; }
        wait_for 60 refused || fail "the tampered package was not refused"
        kill -0 "$program_pid" || fail "the program ended"
        [ -z "$(processes msiexec)" ] || fail "an installer was started"
        [ "$(installed_version)" = "$VERSION" ] || fail "the installed version changed"
    fi
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
