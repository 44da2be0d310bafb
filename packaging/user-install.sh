#!/usr/bin/env bash
# Installs Tallyleaf for the current user only (no root needed):
#   program files  ${XDG_DATA_HOME:-~/.local/share}/tallyleaf/
#   command        ~/.local/bin/tallyleaf
#   menu entry     ${XDG_DATA_HOME:-~/.local/share}/applications/
# Run it again to update in place; "./install.sh --uninstall" removes it all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data="${XDG_DATA_HOME:-$HOME/.local/share}"
dest="$data/tallyleaf"
bindir="$HOME/.local/bin"
appid=app.tallyleaf.desktop
sizes=(16 24 32 48 64 128 256 512)

kinds=(doc slides graph)

remove_links() {
  rm -f "$bindir/tallyleaf" "$data/applications/$appid.desktop" \
        "$data/icons/hicolor/scalable/apps/$appid.svg" "$data/mime/packages/$appid.xml"
  for s in "${sizes[@]}"; do rm -f "$data/icons/hicolor/${s}x${s}/apps/$appid.png"; done
  for k in "${kinds[@]}"; do rm -f "$data/icons/hicolor/scalable/mimetypes/application-x-tallyleaf-$k.svg"; done
}

# The desktop's caches of file types and menu entries, where its tools exist.
refresh_desktop() {
  if command -v update-mime-database >/dev/null && [[ -d "$data/mime/packages" ]]; then
    update-mime-database "$data/mime" || true
  fi
  if command -v update-desktop-database >/dev/null && [[ -d "$data/applications" ]]; then
    update-desktop-database -q "$data/applications" || true
  fi
}

if [[ "${1:-}" == "--uninstall" ]]; then
  remove_links
  rm -rf "$dest" "$data"/.tallyleaf-old.*
  refresh_desktop
  echo "Tallyleaf removed."
  exit 0
fi

# The command is a small launcher outside the program's folder: an update
# cut off between its two renames leaves the old folder aside, and the
# launcher puts it back before starting. The updater writes the same text
# (update/launcher.cpp).
write_launcher() {
  local q tmpl
  q=$(printf '%s' "$dest" | sed "s/'/'\\\\''/g")
  mkdir -p "$bindir"
  tmpl="$bindir/.tallyleaf-launcher.$$"
  cat > "$tmpl" <<EOF
#!/bin/sh
# Tallyleaf launcher: starts the per-user install. An update cut off between
# its two renames leaves the old folder aside; it goes back first.
dest='$q'
if [ ! -e "\$dest" ]; then
  for aside in "\${dest%/*}"/.tallyleaf-old.*; do
    [ -x "\$aside/bin/tallyleaf" ] && mv -T "\$aside" "\$dest" 2>/dev/null && break
  done
fi
exec "\$dest/bin/tallyleaf" "\$@"
EOF
  chmod 0755 "$tmpl"
  mv -fT "$tmpl" "$bindir/tallyleaf"
}

# Copy beside the old files first, then swap folders: a failed copy leaves
# the installed program as it was, and the launcher covers the moment
# between the two renames.
mkdir -p "$data"
write_launcher
tmp=$(mktemp -d "$data/.tallyleaf-new.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp -a "$here/app/." "$tmp/"
chmod 0755 "$tmp"
if [[ -e "$dest" ]]; then
  old="$data/.tallyleaf-old.$$"
  mv "$dest" "$old"
  mv "$tmp" "$dest"
  rm -rf "$old"
else
  mv "$tmp" "$dest"
fi
trap - EXIT

mkdir -p "$data/applications"
for s in "${sizes[@]}"; do
  mkdir -p "$data/icons/hicolor/${s}x${s}/apps"
  ln -sfn "$dest/share/icons/hicolor/${s}x${s}/apps/$appid.png" "$data/icons/hicolor/${s}x${s}/apps/$appid.png"
done
mkdir -p "$data/icons/hicolor/scalable/apps"
ln -sfn "$dest/share/icons/hicolor/scalable/apps/$appid.svg" "$data/icons/hicolor/scalable/apps/$appid.svg"
# The menu entry names the launcher by its full path: ~/.local/bin is not
# always on the desktop session's PATH.
sed "s|^Exec=tallyleaf|Exec=\"$bindir/tallyleaf\"|" "$dest/share/applications/$appid.desktop" \
  > "$data/applications/$appid.desktop"
# Tallyleaf's file types, so a file manager opens them with it.
mkdir -p "$data/mime/packages" "$data/icons/hicolor/scalable/mimetypes"
ln -sfn "$dest/share/mime/packages/$appid.xml" "$data/mime/packages/$appid.xml"
for k in "${kinds[@]}"; do
  ln -sfn "$dest/share/icons/hicolor/scalable/mimetypes/application-x-tallyleaf-$k.svg" \
    "$data/icons/hicolor/scalable/mimetypes/application-x-tallyleaf-$k.svg"
done
refresh_desktop
echo "Tallyleaf installed in $dest; start it from the menu or with $bindir/tallyleaf"
