#!/usr/bin/env bash
# Builds the product (no test hooks, no tests) into build-package/ and makes
# the Debian package and the per-user tarball in build-package/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
JOBS="${JOBS:-2}"
out=build-package
extra=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# --fresh: settings left in the cache by an earlier run (a dev server, test
# hooks, another update host) never reach a package; objects and ccache are
# still reused where their flags match.
cmake --fresh -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DTALLYLEAF_BUILD_TESTS=OFF -DTALLYLEAF_TEST_HOOKS=OFF \
  "${extra[@]}" "$@" >/dev/null
cmake --build "$out" -j "$JOBS"
# Only this run's packages: the checks below go over every one there.
rm -rf "$out/packages"
mkdir -p "$out/packages"
(cd "$out" && cpack -G DEB -B "$root/$out/packages" >/dev/null)
rm -rf "$out/packages/_CPack_Packages"

# Per-user tarball: the same stripped files under app/, plus its install script.
version=$(sed -n 's/^project(tallyleaf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="tallyleaf-$version-linux-$(uname -m)"
stage="$out/tarball/$name"
rm -rf "$out/tarball"
cmake --install "$out" --prefix "$stage/app" --strip >/dev/null
# The licence notices stay: a copy of the program must carry them.
rm -rf "$stage/app/share/metainfo"
# The updater checks that what it unpacks is the version it was offered.
mkdir -p "$stage/app/share/tallyleaf"
printf '%s
' "$version" > "$stage/app/share/tallyleaf/version"
install -m 0755 packaging/user-install.sh "$stage/install.sh"
tar -C "$out/tarball" --owner=0 --group=0 --numeric-owner -czf "$out/packages/$name.tar.gz" "$name"
# With a minisign secret key, the tarball is signed for the update service;
# the trusted comment names the version, machine and file, and the updater
# refuses a signature made for anything else.
if [[ -n "${TALLYLEAF_SIGNING_KEY:-}" ]]; then
  minisign -S -s "$TALLYLEAF_SIGNING_KEY" -m "$out/packages/$name.tar.gz" \
    -t "version:$version arch:$(uname -m) file:$name.tar.gz"
fi
ls -l "$out/packages"

# Both packages carry every bundled component's licence text.
for p in "$out"/packages/*.deb "$out/packages/$name.tar.gz"; do
  python3 tests/packaging/check_notices.py ui/dist/licences.json ui/dist "$p"
done

if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --pedantic --no-net "$out/packaging/app.tallyleaf.desktop.metainfo.xml"
fi
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$out"/packages/*.deb
fi
