#!/bin/sh
# A staged install holds the binary, its web process module, the desktop
# entry, the icons and the AppStream metadata, and the desktop tools accept
# the entry and metadata.
set -eu
build=$(dirname "$1")
version=$(head -n 1 "$(dirname "$0")/../../VERSION")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
id=app.okaylight.Okaylight
for f in usr/bin/okaylight \
         usr/lib/okaylight/web-process/okaylight_web_process.so \
         usr/share/applications/$id.desktop \
         usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/icons/hicolor/48x48/apps/$id.png \
         usr/share/icons/hicolor/256x256/apps/$id.png; do
  [ -e "$root/$f" ] || { echo "missing from the install: /$f" >&2; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
"$root/usr/bin/okaylight" --version | grep -qx "Okaylight $version"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  { echo "the AppStream release is not version $version" >&2; exit 1; }
