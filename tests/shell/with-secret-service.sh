#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is an unlocked keyring.
exec dbus-run-session -- sh -c '
  printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
