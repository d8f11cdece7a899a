#!/usr/bin/env bash
# Installs the Debian packages of the given kinds (see packages.txt) that are not installed yet.
# Quiet and quick when everything is there; runs 'apt-get update' once, only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(build product)

wanted=()
while read -r kind name; do
  case "$kind" in ''|'#'*) continue ;; esac
  for k in "${kinds[@]}"; do
    [ "$k" = "$kind" ] && wanted+=("$name")
  done
done < "$here/packages.txt"

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
