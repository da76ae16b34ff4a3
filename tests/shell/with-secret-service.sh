#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is an unlocked keyring of its
# own, kept in a temporary folder (never the user's keyrings).
keyrings=$(mktemp -d)
dbus-run-session -- sh -c '
  printf pass | HOME="$0" XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets \
    >/dev/null 2>&1
  # The daemon claims its bus name after it has answered; a request sent before that would
  # start a second daemon on the real home folder. Wait for the name, as long as the tests wait
  # for anything (60 s); without it the command does not run at all.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ]; then
      echo "with-secret-service.sh: the private Secret Service did not start within 60 s" >&2
      exit 1
    fi
    sleep 0.1
  done
  exec "$@"' "$keyrings" "$@"
status=$?
rm -rf "$keyrings"
exit "$status"
