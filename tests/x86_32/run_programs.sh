#!/usr/bin/env bash
# The programs of a build for another processor, each one that ends by itself run once with its
# defaults: status 0, nothing on standard error, and every line of standard output in its form, with
# each average worked out again from its total (64-bit arithmetic in a 32-bit process). In a 32-bit
# build, then what only 32 bits can get wrong: arrays past size_t refused before the run, and echocli
# opening a file larger than a 32-bit offset can reach. A launcher (qemu-user's qemu-aarch64, say)
# runs a build this processor cannot.
#   run_programs.sh BIN_DIR 32|64 [LAUNCHER...]
# semnamed uses the system-wide name "/duble": run it where no other test does.
set -euo pipefail
bin=$1
bits=$2
launcher=("${@:3}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "run_programs: $*" >&2
  failures=$((failures + 1))
}

# run <program> [arguments...]: its output in $scratch/out and $scratch/err, its status in $status.
run() {
  status=0
  timeout 120 "${launcher[@]}" "$bin/$1" "${@:2}" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
}

# run_to_end <program>: run it with its defaults and check what every run must give; false (with
# the failure told) when the run failed.
run_to_end() {
  local program=$1
  # The ELF class: 1 for 32 bits, 2 for 64.
  if [ "$(head -c 5 "$bin/$program" | tail -c 1 | od -An -tu1 | tr -d ' ')" != $((bits / 32)) ]; then
    fail "$program is no $bits-bit executable"
    return 1
  fi
  run "$program"
  if [ "$status" != 0 ] || [ -s "$scratch/err" ] || [ -n "$(tail -c 1 "$scratch/out")" ]; then
    fail "$program ended with status $status, standard error:"$'\n'"$(cat "$scratch/err")"$'\n'"standard output (unfinished last line?):"$'\n'"$(cat "$scratch/out")"
    return 1
  fi
}

# every_line <program> <lowest> <highest> <extended regex>: run it; its lines
# must all match and number within [lowest, highest].
every_line() {
  local program=$1 lowest=$2 highest=$3 form=$4
  run_to_end "$program" || return 0
  local lines matching
  lines=$(wc -l <"$scratch/out")
  matching=$(grep -Ec "$form" "$scratch/out" || true)
  if [ "$lines" != "$matching" ] || [ "$lines" -lt "$lowest" ] || [ "$lines" -gt "$highest" ]; then
    fail "$program: expected $lowest to $highest lines like /$form/, got:"$'\n'"$(cat "$scratch/out")"
  fi
}

# result_lines <program> <identity regex> <label> <average of a total t, in shell arithmetic>:
# run it; it must print exactly two result lines, each with the average its total gives.
result_lines() {
  local program=$1 identity=$2 label=$3 average=$4
  run_to_end "$program" || return 0
  local line t lines=0
  while IFS= read -r line; do
    lines=$((lines + 1))
    if [[ ! $line =~ ^($identity)$'\t'": cycles - "([0-9]+)"$label"([0-9]+)$ ]]; then
      fail "$program: no result line: $line"
      continue
    fi
    t=${BASH_REMATCH[2]}
    if ((BASH_REMATCH[3] != average)); then
      fail "$program: an average of ${BASH_REMATCH[3]} where $average is $((average)): $line"
    fi
  done <"$scratch/out"
  [ "$lines" = 2 ] || fail "$program: $lines lines instead of two result lines:"$'\n'"$(cat "$scratch/out")"
}

# The defaults: n = 1000 operations per thread, two threads in semring's ring, two prodcons readers.
result_lines semlock '[0-9]+' '; on semaphore - ' 't / 1000'
result_lines semnamed '[0-9]+' '; on semaphore - ' 't / 1000'
result_lines mutexlock '[0-9]+' '; on mutex - ' 't / 1000'
result_lines yieldtime '[0-9]+' '; on sched - ' '(t / 1000) >> 1'
result_lines semring '[0-9]+' $';\ton semaphore - ' 't / 2 / 1000'
result_lines sigpong '[0-9]+ -> [0-9]+' '; on signal - ' '(t / 1000) >> 1'
every_line listst 1 1 '^evaluation time: [0-9.e+-]+ sec\.$'
every_line listmt 1 1 '^evaluation time: [0-9.e+-]+ sec\.$'
# Readers 3 and 4, one mark per item taken; every item may not be taken before the cancellation.
every_line prodcons 1 1 '^[34]{0,1000}$'
# main returns at once, so any of the ten threads may not have printed.
every_line thrprint 0 10 '^pid [0-9]+, tid [0-9]+$'

if [ "$bits" = 32 ]; then
  # Sizes past 32 bits, whatever the machine's memory: refused at once, not cut to a smaller array
  # (2^32 + 4 marks would leave a trace of 5 bytes) nor ended by the C++ library.
  refusals=(
    "trace buffer allocation|semring -v -t 4 -n 1073741825"
    "ring allocation|semring -t 2147483647"
    "distribution allocation|semlock -H -n 2147483647"
  )
  for refusal in "${refusals[@]}"; do
    message=${refusal%%|*}
    read -ra command <<<"${refusal#*|}"
    run "${command[@]}"
    if [ "$status" != 1 ] || [ "$(cat "$scratch/out")" != "$message" ] || [ -s "$scratch/err" ]; then
      fail "${command[*]}: status $status, output \"$(cat "$scratch/out")$(cat "$scratch/err")\" instead of \"$message\""
    fi
  done

  # The echo device reports a size of 2^62; any file past 2^32 bytes is refused with EOVERFLOW
  # where off_t has 32 bits. A sparse one takes no room.
  large_file=$scratch/large
  truncate -s 4G "$large_file"
  run echocli "$large_file"
  if [ "$status" != 1 ] || [[ ! $(cat "$scratch/out") =~ ^"open $large_file , desc. =  "[0-9]+$'\n#\n>'$ ]] ||
    [ -s "$scratch/err" ]; then
    fail "echocli $large_file: status $status, output:"$'\n'"$(cat "$scratch/out")"$'\n'"$(cat "$scratch/err")"
  fi
fi

if [ "$failures" != 0 ]; then
  echo "run_programs: $failures failures" >&2
  exit 1
fi
echo "run_programs: the $bits-bit programs in $bin run as they must"
