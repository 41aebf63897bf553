#!/usr/bin/env bash
# The Debian package: built by tools/make-package.sh in BUILD_DIR, extracted into a temporary
# directory (removed at the end), checked for its files, its version (which its rtsuite --version says),
# its dependency on libfuse3, its manual pages and bash completion, and by lintian, and its rtsuite
# run from where it was extracted.
#   package_test.sh BUILD_DIR PROGRAM...
set -euo pipefail
build_dir=$1
shift
programs=("$@")
sources=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "package_test: $*" >&2
  exit 1
}

package=$("$sources/tools/make-package.sh" "$build_dir")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"

# rtsuite alone on the PATH; the programs with echomgr's watchdog, and nothing built for tests or
# benchmarks, off it. A manual page for every page of docs/ that names its section, compressed.
man_pages=$(grep -rl --include='*.rst' '^:Manual section: [1-8]$' "$sources/docs" | while read -r page; do
  section=$(sed -n 's/^:Manual section: \([1-8]\)$/\1/p' "$page")
  echo "./usr/share/man/man$section/$(basename "$page" .rst).$section.gz"
done)
expected_files=$(
  {
    echo ./usr/bin/rtsuite
    for program in "${programs[@]}" wmng-watchdog; do
      echo "./usr/lib/rtsuite/bin/$program"
    done
    echo ./usr/share/bash-completion/completions/rtsuite
    echo ./usr/share/rtsuite/lava/rtsuite-lava.sh
    echo ./usr/share/rtsuite/lava/rtsuite.yaml
    for document in README.md changelog.gz copyright; do
      echo "./usr/share/doc/rtsuite/$document"
    done
    echo "$man_pages"
  } | LC_ALL=C sort
)
files=$(cd "$root" && find . -type f | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"

info=$(dpkg-deb --info "$package")
version=$(dpkg-deb --field "$package" Version)
dpkg --validate-version "$version" || fail "\"$version\" is no valid Debian version"
[ "$(basename "$package")" = "rtsuite_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package's file name $(basename "$package") does not carry version $version"
grep -Eq '^ Depends: (.*, )?libfuse3-3( |,|$)' <<<"$info" || fail "no dependency on libfuse3:"$'\n'"$info"
changelog_entry=$(zcat "$root/usr/share/doc/rtsuite/changelog.gz" | head -n 1)
[ "$changelog_entry" = "rtsuite ($version) unstable; urgency=medium" ] ||
  fail "the changelog begins with \"$changelog_entry\", not with version $version"
# The runner says the same version as the package it came in.
for option in --version -V; do
  said=$("$root/usr/bin/rtsuite" "$option") || fail "rtsuite $option failed"
  [ "$said" = "rtsuite $version" ] || fail "rtsuite $option says \"$said\", not \"rtsuite $version\""
done

# man finds each page by its name where the package puts them, as after apt install: the command
# pages and a program's, in section 1, and the manager's in section 8.
for page in rtsuite rtsuite-run rtsuite-ab rtsuite-compare rtsuite-export rtsuite-report semring 8:echomgr; do
  name=${page#*:}
  section=$([ "$name" = "$page" ] && echo 1 || echo "${page%%:*}")
  shown=$(MANPATH="$root/usr/share/man" MANWIDTH=80 man "$section" "$name" 2>&1) ||
    fail "man $section $name finds no page:"$'\n'"$shown"
  grep -Eq "^${name^^}\($section\)" <<<"$shown" || fail "man $section $name shows:"$'\n'"$shown"
done
# The completion is registered for rtsuite once bash-completion loads its file.
registered=$(bash --norc --noprofile -c 'source "$1" && complete -p rtsuite' bash \
  "$root/usr/share/bash-completion/completions/rtsuite" 2>&1) || fail "the completion does not load: $registered"
[ "$registered" = "complete -F _rtsuite rtsuite" ] || fail "the completion registers: $registered"

# Debian's own checks, where lintian is installed: no error and no warning (its status 2).
if command -v lintian >/dev/null; then
  lintian_status=0
  report=$(lintian --fail-on error,warning "$package" 2>&1) || lintian_status=$?
  [ "$lintian_status" = 0 ] || fail "lintian finds errors or warnings (status $lintian_status):"$'\n'"$report"
fi

# From another directory, with its programs found relative to itself.
cd /
"$root/usr/bin/rtsuite" run semlock --repeat 1 --time-limit 60 --json "$root/run.json" >"$root/table" ||
  fail "rtsuite run semlock failed:"$'\n'"$(cat "$root/table")"
grep -Eq '^semlock .* ok$' "$root/table" || fail "no successful semlock run in:"$'\n'"$(cat "$root/table")"
grep -Fq "\"$root/usr/lib/rtsuite/bin/semlock\"" "$root/run.json" ||
  fail "semlock was not started from $root/usr/lib/rtsuite/bin"
echo "package_test: $(basename "$package") works where it is extracted"
