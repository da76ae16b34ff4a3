#!/usr/bin/env python3
"""Prints the first loopback port from the given one on that nothing listens now."""
import socket
import sys

first = int(sys.argv[1])
for port in range(first, first + 100):
    with socket.socket() as probe:
        # A port that a finished run left in TIME_WAIT is free for the portal, which reuses it.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break
else:
    sys.exit(f"no free port among {first}…{first + 99}")
