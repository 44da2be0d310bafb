#!/usr/bin/env bash
# The per-user tarball's install script, run as a student would: install,
# install again over it (an update), then uninstall, in a scratch home.
#   check_user_install.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tarball's layout, as scripts/package.sh stages it.
pkg="$work/tallyleaf-test"
cmake --install "$build" --prefix "$pkg/app" >/dev/null
install -m 0755 "$src/packaging/user-install.sh" "$pkg/install.sh"

export HOME="$work/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"
data="$HOME/.local/share"
dest="$data/tallyleaf"
appid=app.tallyleaf.desktop

installed() {
  [[ -x "$dest/bin/tallyleaf" ]] || fail "no program in $dest/bin"
  # The command is the launcher that starts the installed program.
  [[ -x "$HOME/.local/bin/tallyleaf" ]] && grep -qx "dest='$dest'" "$HOME/.local/bin/tallyleaf" ||
    fail "~/.local/bin/tallyleaf does not lead to the installed program"
  grep -qx "Exec=\"$HOME/.local/bin/tallyleaf\" %F" "$data/applications/$appid.desktop" ||
    fail "the menu entry does not start the installed program with its files"
  # Every link the script made leads somewhere.
  local dangling
  dangling=$(find "$HOME" -xtype l)
  [[ -z "$dangling" ]] || fail "links to nothing: $dangling"
  [[ -d "$dest/share/doc/tallyleaf" ]] || fail "no licence notices installed"
  for k in doc slides graph; do
    [[ -e "$data/icons/hicolor/scalable/mimetypes/application-x-tallyleaf-$k.svg" ]] || fail "no icon for .tl$k"
    if command -v update-mime-database >/dev/null; then
      [[ -f "$data/mime/application/x-tallyleaf-$k.xml" ]] || fail "the file type x-tallyleaf-$k is not in the user's MIME database"
    fi
  done
  local left
  left=$(find "$data" -maxdepth 1 -name '.tallyleaf-*')
  [[ -z "$left" ]] || fail "copies left behind: $left"
}

timeout 120 bash "$pkg/install.sh" >/dev/null || fail "install.sh failed ($?)"
installed
echo "old" > "$dest/stale-file"
timeout 120 bash "$pkg/install.sh" >/dev/null || fail "install.sh over an install failed ($?)"
installed
[[ ! -e "$dest/stale-file" ]] || fail "an update keeps files the new version does not have"

timeout 120 bash "$pkg/install.sh" --uninstall >/dev/null || fail "install.sh --uninstall failed ($?)"
[[ ! -e "$dest" ]] || fail "the program's folder is still there"
left=$(find "$HOME" -name '*tallyleaf*')
[[ -z "$left" ]] || fail "uninstall left: $left"
echo "per-user install, update and uninstall: OK"
