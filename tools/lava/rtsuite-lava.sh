#!/usr/bin/env bash
# The LAVA test definition rtsuite.yaml's work on the device, its parameters taken from the
# environment: install the package, run rtsuite, report its cases and send its run file. Every
# parameter reaches rtsuite as an argument of its own, never through a shell's reading of it.
set -uo pipefail
runs_directory=/var/tmp/rtsuite-lava

say() {
  echo "rtsuite-lava: $*"
}

# fetch <URL> <file>: download it with curl, else wget.
fetch() {
  if command -v curl >/dev/null; then
    curl -fsS -o "$2" "$1"
  else
    wget -q -O "$2" "$1"
  fi
}

# put <file> <URL>: send it with HTTP PUT.
put() {
  if command -v curl >/dev/null; then
    curl -fsS --upload-file "$1" "$2"
  else
    wget -q -O /dev/null --method=PUT --body-file="$1" "$2"
  fi
}

install_package() {
  local package=$PACKAGE
  case $PACKAGE in
  http://* | https://*)
    package=$(mktemp --suffix=.deb) || return 1
    fetch "$PACKAGE" "$package" || return 1
    ;;
  esac
  # Waiting a while for another apt or dpkg to finish rather than failing at once.
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 \
    "$(realpath "$package")"
}

if [ -n "$PACKAGE" ]; then
  if install_package; then
    lava-test-case rtsuite-install --result pass
  else
    say "cannot install $PACKAGE"
    lava-test-case rtsuite-install --result fail
    exit 0
  fi
fi

label=$LABEL
if [[ ! $label =~ ^[A-Za-z0-9._-]{1,64}$ ]]; then
  say "the label \"$label\" is not 1 to 64 letters, digits, '.', '_' and '-': taking rtsuite"
  label=rtsuite
fi

# A name outside [a-z0-9] is refused here and fails a case named by its place in the list.
programs=()
IFS=, read -ra names <<<"$PROGRAMS"
for index in "${!names[@]}"; do
  name=${names[$index]}
  if [[ $name =~ ^[a-z0-9]+$ ]]; then
    programs+=("$name")
  else
    say "refused the program name \"$name\" (number $((index + 1)) in PROGRAMS): not of [a-z0-9]"
    lava-test-case "refused-program-$((index + 1))" --result fail
  fi
done
if [ ${#names[@]} -gt 0 ] && [ ${#programs[@]} = 0 ]; then
  say "no program to run"
  exit 0
fi

mkdir -p "$runs_directory"
run_file=$runs_directory/$label-$(date -u +%Y%m%dT%H%M%SZ)-$$.json
cases_file=$(mktemp)
arguments=(run "${programs[@]}" --label "$label" --json "$run_file" --lava-cases "$cases_file")
[ -z "$CPUS" ] || arguments+=(--cpus "$CPUS")
[ -z "$PRIORITY" ] || arguments+=(--priority "$PRIORITY")
[ -z "$REPEAT" ] || arguments+=(--repeat "$REPEAT")
[ -z "$MIN_TIME" ] || arguments+=(--min-time "$MIN_TIME")
read -ra further <<<"$RUN_OPTIONS"
arguments+=("${further[@]}")

lava-test-set start "$label"
say "rtsuite ${arguments[*]}"
status=0
rtsuite "${arguments[@]}" || status=$?
if [ -s "$cases_file" ]; then
  while read -r name result measurement units; do
    if [ -n "$measurement" ]; then
      lava-test-case "$name" --result "$result" --measurement "$measurement" --units "$units"
    else
      lava-test-case "$name" --result "$result"
    fi
  done <"$cases_file"
else
  # rtsuite refused before any run (an unknown program, a bad option): each program fails.
  say "rtsuite ran nothing (status $status)"
  for name in "${programs[@]}"; do
    lava-test-case "$name" --result fail
  done
  [ ${#programs[@]} -gt 0 ] || lava-test-case rtsuite-run --result fail
fi
lava-test-set stop
rm -f "$cases_file"

if [ ! -f "$run_file" ]; then
  exit 0
fi
if [ -n "$UPLOAD_URL" ]; then
  if put "$run_file" "$UPLOAD_URL"; then
    lava-test-reference rtsuite-run-file --result pass --reference "$UPLOAD_URL"
    rm -f "$run_file"
    exit 0
  fi
  say "cannot send the run file to $UPLOAD_URL: it stays at $run_file"
  lava-test-case rtsuite-upload --result fail
fi
say "the run file is $run_file"
lava-test-reference rtsuite-run-file --result pass --reference "file://$run_file"
