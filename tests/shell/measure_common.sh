# What the measuring scripts share, sourced once $build and $work are set, the environment's home
# and XDG folders point into $work, and $pids collects what the script's clean-up ends.

# Starts the development portal on a free loopback port; sets $portal.
start_portal() {
  "$build/tools/dev-portal/mondrivak-dev-portal" --port 0 >"$work/portal.out" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/portal.out" ] && break; sleep 0.1; done
  portal=http://127.0.0.1:$(head -n1 "$work/portal.out")
}

# Links the program as a player's program is linked: a token of the portal's in its credential
# store, a notification area (without one a minimized start would show the window, and closing it
# would end the program), and the version marker of the daily start with the system, the version
# unchanged since the last run. Sets $app_id and $state (the program's state.json, not written).
prepare_program() {
  app_id=$(sed -n 's/^MONDRIVAK_APP_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
  local version token
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  token=$(curl -fsS -X POST -H 'Content-Type: application/json' -d '{}' "$portal/_control/tokens" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
  "$build/tests/shell/mondrivak-demo-helper" store-token "$app_id" <<<"$token"
  trayer --edge top >/dev/null 2>&1 &
  pids+=($!)
  mkdir -p "$XDG_DATA_HOME/$app_id"
  printf '%s' "$version" >"$XDG_DATA_HOME/$app_id/last-run-version"
  state=$XDG_DATA_HOME/$app_id/state.json
}

# Starts the program minimized, its error stream in $work/program.log; sets $program and the
# descriptors $to_program and $from_program of its control lines.
start_program() {
  coproc PROGRAM {
    MONDRIVAK_PROBE_PORTAL=$portal exec "$build/tests/shell/mondrivak-companion-probe" \
      --minimized 2>"$work/program.log"
  }
  program=$PROGRAM_PID
  pids+=("$program")
  exec {to_program}>&"${PROGRAM[1]}" {from_program}<&"${PROGRAM[0]}"
}

# Waits up to a minute for the first round's signup to be applied; fails without one.
wait_first_round() {
  for _ in $(seq 6000); do
    grep -q applicata "$state" 2>/dev/null && return
    sleep 0.01
  done
  echo "no finished round"
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
