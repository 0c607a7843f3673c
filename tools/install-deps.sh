#!/bin/sh
# Installs the Debian packages in tools/debian-packages.txt that are missing.
# Runs apt-get as root, or through sudo when not root.
set -eu
here=$(dirname "$0")
list=$(grep -v '^#' "$here/debian-packages.txt" | grep -v '^$')
missing=""
for pkg in $list; do
  # Node.js and npm may come from elsewhere than Debian; accept working commands.
  case "$pkg" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $pkg"
done
if [ -z "$missing" ]; then
  exit 0
fi
echo "Installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "error: missing packages:$missing; run as root or install sudo" >&2
  exit 1
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
