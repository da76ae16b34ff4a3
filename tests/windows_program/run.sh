#!/usr/bin/env bash
# One case of the windows_program.* tests: run.sh <case> <work folder>. It runs on a display of
# its own (tests/shell/with-display.sh) with a notification area (trayer), in a fresh copy of the
# test run's Wine prefix, against the development portal on the Linux side. The environment
# (MSI, NEXT_MSI, PORT, …) comes from tests/windows_program/CMakeLists.txt.
set -Eeuo pipefail
case_name=$1
work=$2
# A case waits as long as ctest lets it run, less a margin to say what it waited for: how long a
# step takes on a busy machine is no failure, a step that never comes is one, named.
deadline=$((SECONDS + CASE_SECONDS))

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in window program; do
        [ -s "$work/$log.log" ] || continue
        echo "--- $work/$log.log:" >&2
        cat "$work/$log.log" >&2
    done
    exit 1
}
# A step that fails where no check expects it names itself (in a command substitution, the step
# that used it is named).
step_failed() {
    local status=$?
    [ "$BASHPID" != $$ ] || fail "line $1: $2 (status $status)"
}
trap 'step_failed "$LINENO" "$BASH_COMMAND"' ERR

rm -rf "$work"
mkdir -p "$work"
# No Mono or Gecko installer, and no menu entries or icons in the host's home folder.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cp -a "$PREFIX_TEMPLATE" "$WINEPREFIX"
drive_c=$WINEPREFIX/drive_c
# The package installs for the user alone, into the user's own programs folder.
profile=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
user_name=$(basename "$profile")
program_dir="$profile/AppData/Local/Programs/Mondrivak Companion"
program="C:\\users\\$user_name\\AppData\\Local\\Programs\\Mondrivak Companion"
program="$program\\mondrivak-companion.exe"
portal=http://127.0.0.1:$PORT
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
approved_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
entry='Mondrivak Companion'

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

# Waits until the second $1 of the case for the rest of the arguments, a command, to succeed.
wait_until() {
    local end=$1
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

wait_for() {
    wait_until "$deadline" "$@"
}

# Wine's commands end within the case too, so that one that hangs is named at its step.
wine() {
    timeout "$((deadline > SECONDS ? deadline - SECONDS : 1))" wine "$@"
}

trayer --edge top --widthtype request --expand false >"$work/trayer.log" 2>&1 &
background+=($!)

# msiexec has ended once the package is in; what the package started runs on.
install_package() {
    wine msiexec /i "Z:$1" /passive
}

# The value of one registry value, as `wine reg query` prints it after its type.
registry_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The Add/Remove entry of the program: its version, or nothing. The user's entries are looked at
# as well as the machine's, where Wine keeps a per-user product's.
installed_version() {
    local key product
    for key in "$uninstall_key" "${uninstall_key/HKLM/HKCU}"; do
        for product in $(wine reg query "$key" 2>/dev/null | tr -d '\r' | grep -o '{[^}]*}'); do
            if [ "$(registry_value "$key\\$product" DisplayName)" = "Mondrivak Companion" ]; then
                registry_value "$key\\$product" DisplayVersion
            fi
        done
    done
}

start_portal() {
    "$DEV_PORTAL" --port "$PORT" >"$work/portal.log" 2>&1 &
    local pid=$!
    background+=("$pid")
    # It prints its port once it listens; it ends at once when the port is taken.
    listening() { [ -s "$work/portal.log" ] || ! kill -0 "$pid" 2>/dev/null; }
    wait_for listening && kill -0 "$pid" 2>/dev/null ||
        fail "the portal did not start on port $PORT (configuring the build again picks a free one): $(cat "$work/portal.log")"
}

portal_control() {
    curl -sf -X "$1" "$portal/_control/$2" -H 'Content-Type: application/json' --data "${3:-{\}}"
}

start_program() {
    program_started=$SECONDS
    command wine "$program" "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    background+=("$program_pid")
}

# Sends a call as the page would, through the stand-in window; the stand-in numbers the calls
# from 1, and last_call is this one's number.
call() {
    printf '{"name":"%s","args":{}}\n' "$1" >>"$work/calls"
    last_call=$(wc -l <"$work/calls")
}

# The payload of the program's reply to call number $1, once it came.
reply() {
    python3 - "$work/window.log" "$1" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        message = json.loads(line)
    except ValueError:
        continue
    if message.get("kind") == "reply" and message.get("id") == float(sys.argv[2]):
        print(message.get("payload"))
PY
}

replied() {
    [ -n "$(reply "$1")" ]
}

# The program's start-with-the-system value, as the first start writes it.
run_value() {
    registry_value "$run_key" "$entry"
}
has_run_value() { [ "$(run_value)" = "\"$program\" --minimized" ]; }
no_run_value() { [ -z "$(run_value)" ]; }

log_has() {
    grep -q -- "$1" "$work/window.log"
}

shows() {
    grep -c '"kind":"show' "$work/window.log" || true
}

# The newest update state that the window received (after the first $1 lines of its log): its
# kind and version.
update_state() {
    python3 - "$work/window.log" "${1:-0}" <<'PY'
import itertools, json, sys
state = {}
for line in itertools.islice(open(sys.argv[1], encoding="utf-8"), int(sys.argv[2]), None):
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

# The X windows of the tray icons docked in trayer's panel, one a line (Wine's explorer docks
# them for the programs).
tray_icons() {
    xwininfo -root -tree | python3 -c '
import sys
panel = None
for line in sys.stdin:
    indent = len(line) - len(line.lstrip())
    if panel is not None and indent <= panel:
        panel = None
    if panel is None:
        if "(\"panel\" \"trayer\")" in line:
            panel = indent
    elif "(\"explorer.exe\"" in line:
        print(line.split()[0])'
}

instances() {
    processes 'Companion\\mondrivak-companion\.exe' | wc -l
}

# Ends the running program, as a player does with "Esci" before removing it, and waits until its
# window process has gone too.
end_program() {
    kill "$program_pid"
    ended() { [ "$(instances)" = 0 ] && [ -z "$(processes 'mondrivak-companion-window\.exe')" ]; }
    wait_for ended || fail "the program did not end"
    wait "$program_pid" || true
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

# The installed program, linked, on two game roots, once its first round wrote both feeds.
start_linked_on_games() {
    install_package "$MSI"
    place_games
    start_portal
    link
    start_program --minimized
    wait_for feeds_written || fail "no Feed.lua in both installations"
}

# The rounds that the program ran against the portal: each fetches the feed.
rounds() {
    portal_control GET requests | python3 -c '
import json, sys
print(sum(request["method"] == "GET" and request["path"] == "/api/addon/v1/feed"
          for request in json.load(sys.stdin)["requests"]))'
}

# The ids of the signups that the program posted to the portal, one a line.
posted_signups() {
    portal_control GET requests | python3 -c '
import base64, json, sys
for request in json.load(sys.stdin)["requests"]:
    if request["method"] == "POST" and request["path"] == "/api/addon/v1/signups":
        for action in json.loads(base64.b64decode(request["bodyBase64"]))["actions"]:
            print(action["id"])'
}

# The next version's package ($1), offered by the portal's update manifest with a signature
# ($2, the next version's package's by default).
offer_update() {
    local package=$1
    local signature
    signature=$(base64 -w0 "${2:-$NEXT_MSI.minisig}")
    local manifest
    manifest=$(printf '{"version":"%s","notes":"App: prova","platforms":{"windows-x86_64":{"url":"%s","signature":"%s"}}}' \
        "$NEXT_VERSION" "$portal/companion/next.msi" "$signature")
    local escaped=${manifest//\"/\\\"}
    portal_control POST script "{\"path\":\"/companion/latest.json\",\"status\":200,\"body\":\"$escaped\"}" >/dev/null
    portal_control POST script "{\"path\":\"/companion/next.msi\",\"status\":200,\"contentType\":\"application/octet-stream\",\"bodyFile\":\"$package\"}" >/dev/null
}

offered() { [ "$(update_state)" = "available $NEXT_VERSION" ]; }

# The program's end once it has started the installer, with status 0.
ends_for_installer() {
    program_gone() { ! kill -0 "$program_pid" 2>/dev/null; }
    wait_for program_gone || fail "the program did not end for the installer"
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" = 0 ] || fail "the program ended with $status"
}

# A tray icon that was not there before the install ($icons_before).
new_icon() { [ -n "$(comm -13 <(sort <<<"$icons_before") <(tray_icons | sort))" ]; }

# The folder of the package goes at the start that follows the install or, where the installer
# still held the package open then, at the start after it.
update_folder_goes() {
    update_folders() { find "$drive_c" -name 'mondrivak-update-*' -prune; }
    no_update_folder() { [ -z "$(update_folders)" ]; }
    if wait_until $((SECONDS + 30)) no_update_folder; then
        echo "the $1 start removed the update's folder"
    else
        for pid in $(processes 'Companion\\mondrivak-companion\.exe'); do kill "$pid"; done
        none_runs() { [ "$(instances)" = 0 ]; }
        wait_for none_runs || fail "the $1 program did not end"
        start_program --minimized
        wait_for no_update_folder || fail "the update's folder stayed: $(update_folders)"
        echo "the start after the $1 one removed the update's folder"
    fi
}

case $case_name in
Package)
    # The user's own package: Windows asks for no elevation, and it installs for no one else.
    word_count=$("$MSIINFO" suminfo "$MSI" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
    [ $((word_count & 8)) = 8 ] || fail "the package asks for elevation (word count $word_count)"
    ! "$MSIINFO" export "$MSI" Property | grep -q '^ALLUSERS' || fail "the package sets ALLUSERS"
    # An earlier version's removal is part of this install's transaction, before anything is
    # removed or installed, so that a failed install rolls it back: the first action after
    # InstallInitialize.
    after_initialize=$("$MSIINFO" export "$MSI" InstallExecuteSequence | tr -d '\r' |
        sort -t$'\t' -k3,3n | awk -F'\t' 'seen { print $1; exit } $1 == "InstallInitialize" { seen = 1 }')
    [ "$after_initialize" = RemoveExistingProducts ] ||
        fail "$after_initialize comes first after InstallInitialize, not RemoveExistingProducts"
    install_package "$MSI"
    [ "$(instances)" = 0 ] || fail "an install by hand started the program"
    for file in mondrivak-companion.exe mondrivak-companion-window.exe \
        mondrivak-companion-waiter.exe Qt6Core.dll platforms/qwindows.dll \
        tls/qschannelbackend.dll addon/Mondrivak/Mondrivak.toc; do
        [ -f "$program_dir/$file" ] || fail "$file was not installed"
    done
    [ ! -e "$drive_c/Program Files/Mondrivak Companion" ] || fail "installed under Program Files"
    # Programs of the GUI subsystem open no console; the program's main thread keeps the
    # system's default stack reserve of 1 MiB.
    for file in mondrivak-companion.exe mondrivak-companion-window.exe \
        mondrivak-companion-waiter.exe; do
        headers=$("$OBJDUMP" -p "$program_dir/$file")
        grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" ||
            fail "$file is no program of the GUI subsystem"
    done
    # The update's waiter runs while the installer replaces the program's folder: it imports no
    # library from there.
    for library in $("$OBJDUMP" -p "$program_dir/mondrivak-companion-waiter.exe" |
        sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
        ! find "$program_dir" -iname "$library" | grep -q . ||
            fail "the waiter imports $library from the program's folder"
    done
    headers=$("$OBJDUMP" -p "$program_dir/mondrivak-companion.exe")
    grep -q '^SizeOfStackReserve[[:space:]]*0*100000$' <<<"$headers" ||
        fail "the stack reserve is not 1 MiB"
    # Each program tells Windows what it is (Task Manager, the file's Properties).
    for file in "mondrivak-companion|Mondrivak Companion" \
        "mondrivak-companion-window|Mondrivak Companion, finestra" \
        "mondrivak-companion-waiter|Mondrivak Companion, aggiornamento"; do
        name=${file%%|*}
        info=$(wine "$PROBE" version-info "Z:$program_dir/$name.exe" | tr -d '\r') ||
            fail "$name.exe has no version resource"
        expected=$(printf '%s\n' "FileVersionNumber=$VERSION.0" "ProductVersionNumber=$VERSION.0" \
            CompanyName=Mondrivak "FileDescription=${file#*|}" "FileVersion=$VERSION" \
            "InternalName=$name" "OriginalFilename=$name.exe" \
            "ProductName=Mondrivak Companion" "ProductVersion=$VERSION")
        [ "$info" = "$expected" ] || fail "the version resource of $name.exe reads: $info"
    done
    [ "$(installed_version)" = "$VERSION" ] || fail "no Add/Remove entry of version $VERSION"
    find "$profile" -name 'Mondrivak Companion.lnk' | grep -q . || fail "no Start-menu shortcut"

    # The first start writes the start-with-the-system value. A newer version's install removes
    # this one as Windows does, with UPGRADINGPRODUCTCODE set (Wine's msiexec leaves it unset),
    # and keeps the value; the removal takes it away with everything else.
    start_program
    wait_for has_run_value || fail "the first start did not write the Run value"
    end_program
    wine msiexec /x "Z:$MSI" /passive 'UPGRADINGPRODUCTCODE={00000000-0000-0000-0000-000000000001}'
    [ ! -e "$program_dir" ] || fail "the removal for a newer version left the program's folder"
    has_run_value || fail "the removal for a newer version took the Run value"
    install_package "$MSI"
    wine msiexec /x "Z:$MSI" /passive
    [ ! -e "$program_dir" ] || fail "the program's folder stayed: $(find "$program_dir")"
    [ -z "$(installed_version)" ] || fail "the Add/Remove entry was not removed"
    ! find "$drive_c" -name 'Mondrivak Companion.lnk' | grep -q . || fail "the shortcut stayed"
    no_run_value || fail "the Run value stayed: $(run_value)"
    ! wine reg query 'HKCU\Software\Mondrivak' >/dev/null 2>&1 || fail "the package's keys stayed"
    ;;
Round)
    start_linked_on_games
    for game in WoW32 WoW64; do
        for flavour in _retail_ _classic_era_; do
            [ -f "$drive_c/Games/$game/$flavour/Interface/AddOns/Mondrivak/Mondrivak.toc" ] ||
                fail "the addon is missing in $game/$flavour"
        done
        feed="$drive_c/Games/$game/_retail_/Interface/AddOns/Mondrivak_Feed/Feed.lua"
        "$LUA" -e "dofile([[$feed]]) assert(type(MondrivakFeed) == 'table')" ||
            fail "lua5.1 does not load the feed of $game"
    done
    posted=$(posted_signups)
    for id in demo0001signup demo0002signup; do
        grep -qx "$id" <<<"$posted" || fail "the signup $id was not posted"
    done
    ;;
Watch)
    # The player resets the game's settings while the program runs: WTF is renamed away, and the
    # game makes it anew, with the addon's saved variables holding a new signup. The watch takes
    # up the new folder, and the round that its save starts posts the signup.
    start_linked_on_games
    retail="$drive_c/Games/WoW32/_retail_"
    saved="$retail/WTF/Account/VIANDANTE/SavedVariables"
    # The program's tick comes 600 s after its start at the soonest: a round before then is one
    # that the watch started.
    before_tick=$((program_started + 590 < deadline ? program_started + 590 : deadline))
    # Whether the rest of the arguments, a command, succeeds; while it does not, the addon's saved
    # variables ($content) are saved every 5 s, as the game does at each /reload: the watchers are
    # set up after a round, at a time the test cannot see.
    saving() {
        "$@" && return 0
        if [ $((SECONDS - saved_at)) -ge 5 ]; then
            printf '%s\n' "$content" >"$saved/Mondrivak.lua"
            saved_at=$SECONDS
        fi
        return 1
    }
    # The watch is up once a save starts a round; then the settings are reset.
    rounds_before=$(rounds)
    a_round_came() { [ "$(rounds)" -gt "$rounds_before" ]; }
    content='MondrivakDB = {}'
    saved_at=-5
    wait_until "$before_tick" saving a_round_came || fail "the game's save started no round"
    mv "$retail/WTF" "$retail/WTF.old"
    mkdir -p "$saved"
    new_signup_posted() { posted_signups | grep -qx demo0003signup; }
    content='MondrivakDB = { ["outbox"] = { { ["id"] = "demo0003signup",
        ["eventId"] = "evt-1002", ["kind"] = "SET", ["status"] = "SIGNED",
        ["queuedAt"] = 1741600200 } } }'
    saved_at=-5
    wait_until "$before_tick" saving new_signup_posted || fail "the new signup was not posted"
    ;;
SecondStart)
    install_package "$MSI"
    start_program --minimized
    # The first start of a version shows its window even when minimized.
    wait_for log_has '"kind":"show' || fail "the first start showed no window"
    # The instance's pipe is named after the user's security identifier, which the prefix's
    # registry of the user is kept under.
    sid=$(head -n5 "$WINEPREFIX/user.reg" | grep -o 'S-1-5-[0-9-]*' | head -n1)
    [ -n "$sid" ] || fail "no security identifier in user.reg"
    wine "$PROBE" pipe-exists "$APP_IDENTIFIER-$sid" ||
        fail "no pipe $APP_IDENTIFIER-$sid"
    before=$(shows)
    wine "$program" --minimized || fail "the second start ended with $?"
    shown_again() { [ "$(shows)" -gt "$before" ]; }
    wait_for shown_again || fail "the running instance did not show its window"
    [ "$(instances)" = 1 ] || fail "$(instances) instances run"
    ;;
StartWithoutHandles)
    # As Explorer, the Start menu and the Run key start it. Its window process then has no error
    # stream either, and prints on its standard output: the channel still carries the calls.
    install_package "$MSI"
    wine "$PROBE" start-bare "$program" || fail "the program could not be started"
    wait_for log_has '"kind":"show' || fail "the start showed no window"
    call start_with_system_enabled
    wait_for replied "$last_call" || fail "the call got no reply"
    ;;
StartWithSystem)
    install_package "$MSI"
    start_program
    wait_for has_run_value || fail "the first start did not write the Run value"
    wait_for log_has '"kind":"show' || fail "the first start showed no window"
    call disable_start_with_system
    wait_for no_run_value || fail "the Run value stayed"
    call enable_start_with_system
    wait_for has_run_value || fail "the Run value did not come back"
    # Turned off in Windows' own list (Task Manager, Settings): the value stays, Windows does not
    # start it, and the settings show it off; enabling it takes the mark away.
    wine reg add "$approved_key" /v "$entry" /t REG_BINARY /d 030000000000000000000000 /f \
        >/dev/null
    call start_with_system_enabled
    wait_for replied "$last_call" || fail "no answer whether it starts with the system"
    [ "$(reply "$last_call")" = false ] || fail "a start turned off in Windows shows as on"
    call enable_start_with_system
    mark_gone() { [ -z "$(registry_value "$approved_key" "$entry")" ]; }
    wait_for mark_gone || fail "enabling left Windows' off mark"
    has_run_value || fail "enabling changed the Run value: $(run_value)"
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
    wait_for offered || fail "the update was not offered"
    icons_before=$(tray_icons)
    [ -n "$icons_before" ] || fail "the program shows no tray icon"
    requested=$(date +%s%N)
    call installUpdate
    if [ "$case_name" = SelfUpdate ]; then
        ends_for_installer
        # The package starts the new version again, minimized, with nobody's help.
        restarted() {
            local pid
            for pid in $(processes 'Companion\\mondrivak-companion\.exe'); do
                tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- '--minimized' && return 0
            done
            return 1
        }
        wait_for restarted || fail "the new version did not start again"
        wait_for new_icon || fail "the new version shows no tray icon"
        echo "the new version's tray icon came $(( ($(date +%s%N) - requested) / 1000000 )) ms" \
            "after the install request"
        installer_done() { [ -z "$(processes msiexec)" ]; }
        wait_for installer_done || fail "the installer did not end"
        [ "$(installed_version)" = "$NEXT_VERSION" ] ||
            fail "version $(installed_version) is installed, not $NEXT_VERSION"
        [ -f "$program_dir/mondrivak-companion.exe" ] || fail "the program's files are gone"
        [ "$(instances)" = 1 ] || fail "$(instances) instances run"
        update_folder_goes "new version's"
    else
        refused() { [ "$(update_state)" = "failed $NEXT_VERSION" ]; }
        wait_for refused || fail "the tampered package was not refused"
        kill -0 "$program_pid" || fail "the program ended"
        [ -z "$(processes msiexec)" ] || fail "an installer was started"
        [ "$(installed_version)" = "$VERSION" ] || fail "the installed version changed"
    fi
    ;;
FailedUpdate)
    # A package that the release key signed for the next version but that is no Windows
    # Installer package at all passes the program's check, and msiexec refuses it: the update's
    # waiter starts the installed version again, with its window shown, the update offered again
    # and the log saying why. msiexec's own answer to it first, of which `wine` passes on the low
    # eight bits.
    install_package "$MSI"
    refusal=0
    wine msiexec /i "Z:$BROKEN_MSI" /passive || refusal=$?
    [ "$refusal" != 0 ] || fail "msiexec installed bytes that are no package"
    start_portal
    offer_update "$BROKEN_MSI" "$BROKEN_MSI.minisig"
    # The log on the error stream, not on the debugger's output, which a program of the GUI
    # subsystem writes to and Wine does not show. Wine keeps the host's QT_… variables from
    # Windows programs and passes WINEQT_… on without its WINE.
    export WINEQT_FORCE_STDERR_LOGGING=1
    start_program
    wait_for offered || fail "the update was not offered"
    icons_before=$(tray_icons)
    [ -n "$icons_before" ] || fail "the program shows no tray icon"
    window_shows() { grep -c '"kind":"show"' "$work/window.log" || true; }
    shown_before=$(window_shows)
    lines_before=$(wc -l <"$work/window.log")
    requested=$(date +%s%N)
    call installUpdate
    ends_for_installer
    wait_for new_icon || fail "the installed version did not come back"
    echo "the installed version's tray icon came back $(( ($(date +%s%N) - requested) / 1000000 ))" \
        "ms after the install request"
    [ "$(installed_version)" = "$VERSION" ] ||
        fail "version $(installed_version) is installed, not $VERSION"
    [ "$(instances)" = 1 ] || fail "$(instances) instances run"
    shown_again() { [ "$(window_shows)" -gt "$shown_before" ]; }
    wait_for shown_again || fail "the installed version came back without its window"
    offered_again() { [ "$(update_state "$lines_before")" = "available $NEXT_VERSION" ]; }
    wait_for offered_again || fail "the update was not offered again"
    logged_status() {
        sed -n 's/^The update was not installed: msiexec ended with \([0-9]*\).*/\1/p' \
            "$work/program.log" | tr -d '\r'
    }
    has_logged_status() { [ -n "$(logged_status)" ]; }
    wait_for has_logged_status || fail "the log does not say why the install failed"
    status=$(logged_status)
    [ $((status % 256)) = "$refusal" ] ||
        fail "the log names status $status, msiexec ended with $refusal (its low eight bits)"
    echo "the log says: $(grep '^The update was not installed' "$work/program.log" | tr -d '\r')"
    waiter_ended() { [ -z "$(processes 'mondrivak-companion-waiter\.exe')" ]; }
    wait_for waiter_ended || fail "the waiter runs on"
    update_folder_goes "installed version's"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
