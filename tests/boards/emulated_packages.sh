#!/usr/bin/env bash
# The packages for the ARM boards, cross-built by tools/make-package.sh and run here under Debian's
# qemu-user, called directly (a binfmt handler would be the whole machine's): lintian finds no error and no warning,
# the executables are the board's, each program that ends by itself passes
# tests/x86_32/run_programs.sh, and the package's rtsuite runs a short suite, records the
# architecture and the counter, and refuses --explain before any run. Under emulation the figures,
# the counter's rate and the placement are the host's: only statuses and formats are checked.
#   emulated_packages.sh
# semnamed uses the system-wide name "/duble": run it where no other test does.
set -euo pipefail
sources=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "emulated_packages: $*" >&2
  failures=$((failures + 1))
}

# Each board: Debian's architecture, its qemu-user, its word size, what file(1) says of its
# executables, and the architecture and counter the run file must name. qemu-arm traps the virtual
# count's read from user space, so there the programs take the clock's fallback.
boards=(
  "arm64;qemu-aarch64;64;ARM aarch64;aarch64;arm-cntvct"
  "armhf;qemu-arm;32;ARM, EABI5;arm;arm-cntvct|clock-monotonic-raw"
)

# check_run <root> <architecture> <counter regex> <qemu>: the package's rtsuite runs a short suite
# through wrappers that start each program under qemu (an emulated process cannot exec a foreign one).
check_run() {
  local root=$1 architecture=$2 counters=$3 qemu=$4
  local wrappers=$root/wrappers program
  mkdir "$wrappers"
  for program in "$root"/usr/lib/rtsuite/bin/*; do
    printf '#!/bin/sh\nexec %s %q "$@"\n' "$qemu" "$program" >"$wrappers/${program##*/}"
    chmod +x "$wrappers/${program##*/}"
  done
  local status=0
  timeout 300 "$qemu" "$root/usr/bin/rtsuite" run semlock sigpong listst --repeat 2 --bin "$wrappers" \
    --json "$root/run.json" </dev/null >"$root/table" 2>&1 || status=$?
  local rows
  rows=$(grep -Ec '^(semlock|sigpong|listst) .* ok$' "$root/table" || true)
  if [ "$status" != 0 ] || [ "$rows" != 3 ]; then
    fail "$architecture: rtsuite run ended with status $status and $rows of 3 programs ok:"$'\n'"$(cat "$root/table")"
    return
  fi
  # The clock's fallback counts nanoseconds, so its rate is 10^9 exactly.
  /usr/bin/python3 - "$root/run.json" "$architecture" "$counters" <<'PYTHON' || fail "$architecture: the run file: see above"
import json, re, sys
machine = json.load(open(sys.argv[1]))["machine"]
problems = []
if machine["architecture"] != sys.argv[2]:
    problems.append("architecture %r, not %r" % (machine["architecture"], sys.argv[2]))
if not re.fullmatch(sys.argv[3], machine["counter"] or ""):
    problems.append("counter %r, not /%s/" % (machine["counter"], sys.argv[3]))
if machine["counter"] == "clock-monotonic-raw" and machine["cycles_per_second"] != 10**9:
    problems.append("the clock's rate is %d, not 10^9" % machine["cycles_per_second"])
for problem in problems:
    print("emulated_packages:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
  local counter
  counter=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["machine"]["counter"])' "$root/run.json")
  if [ "$counter" != x86-tsc ]; then
    status=0
    "$qemu" "$root/usr/bin/rtsuite" run --explain semlock --bin "$wrappers" </dev/null >"$root/out" 2>"$root/err" ||
      status=$?
    local refusal="rtsuite run: explain: it needs the x86-tsc trace clock, which counts the programs' counter on x86 alone; here they read $counter"
    if [ "$status" != 2 ] || [ -s "$root/out" ] || [ "$(cat "$root/err")" != "$refusal" ]; then
      fail "$architecture: rtsuite run --explain: status $status, output:"$'\n'"$(cat "$root/out" "$root/err")"
    fi
  fi
}

for board in "${boards[@]}"; do
  IFS=';' read -r architecture qemu bits machine run_architecture counters <<<"$board"
  package=$("$sources/tools/make-package.sh" --arch "$architecture")
  [ "$(dpkg-deb --field "$package" Architecture)" = "$architecture" ] || fail "$package is not for $architecture"
  lintian_status=0
  report=$(lintian --fail-on error,warning "$package" 2>&1) || lintian_status=$?
  [ "$lintian_status" = 0 ] || fail "lintian finds errors or warnings in $package (status $lintian_status):"$'\n'"$report"
  root=$scratch/$architecture
  dpkg -x "$package" "$root"
  for executable in "$root"/usr/bin/rtsuite "$root"/usr/lib/rtsuite/bin/*; do
    file -b "$executable" | grep -Fq "$machine" || fail "${executable#"$root"}: $(file -b "$executable")"
  done
  "$sources/tests/x86_32/run_programs.sh" "$root/usr/lib/rtsuite/bin" "$bits" "$qemu" || fail "$architecture: its programs"
  check_run "$root" "$run_architecture" "$counters" "$qemu"
done

if [ "$failures" != 0 ]; then
  echo "emulated_packages: $failures failures" >&2
  exit 1
fi
echo "emulated_packages: the arm64 and armhf packages run under qemu-user as they must"
