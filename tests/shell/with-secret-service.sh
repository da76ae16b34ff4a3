#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is an unlocked keyring of its
# own, kept in a temporary folder (never the user's keyrings).
keyrings=$(mktemp -d)
dbus-run-session -- sh -c '
  printf pass | HOME="$0" XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets \
    >/dev/null 2>&1
  exec "$@"' "$keyrings" "$@"
status=$?
rm -rf "$keyrings"
exit "$status"
