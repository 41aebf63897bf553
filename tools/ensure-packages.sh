#!/usr/bin/env bash
# Install those of the given Debian packages that are missing (apt-get update first). A package
# named with an architecture (libfuse3-dev:arm64) adds that architecture to dpkg first. No service
# that a package brings (openssh-server's, lava-dispatcher's) is started by its installation.
set -euo pipefail
missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "installing: ${missing[*]}"
for package in "${missing[@]}"; do
  architecture=${package#*:}
  if [ "$architecture" != "$package" ] && [ "$architecture" != "$(dpkg --print-architecture)" ] &&
    ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    dpkg --add-architecture "$architecture"
  fi
done

# invoke-rc.d and deb-systemd-invoke ask policy-rc.d before they start a service, and 101 forbids
# it. A policy already there is put back afterwards.
policy=/usr/sbin/policy-rc.d
saved_policy=$(mktemp)
had_policy=false
if [ -e "$policy" ]; then
  cp -p "$policy" "$saved_policy"
  had_policy=true
fi
restore_policy() {
  if $had_policy; then
    cp -p "$saved_policy" "$policy"
  else
    rm -f "$policy"
  fi
  rm -f "$saved_policy"
}
trap restore_policy EXIT
printf '#!/bin/sh\n# Written by rtsuite'"'"'s tools/ensure-packages.sh while it installs: no service starts.\nexit 101\n' >"$policy"
chmod 755 "$policy"

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
