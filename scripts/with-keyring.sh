#!/usr/bin/env bash
# Inside a private D-Bus session: start an unlocked secret store, then run the
# given command. A non-empty password is needed to create the login keyring.
set -euo pipefail
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  eval "$(echo -n "tallyleaf-test" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
exec "$@"
