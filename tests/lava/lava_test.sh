#!/usr/bin/env bash
# The shipped LAVA test definition, unchanged, through the real engine: lava-run (the dispatcher
# alone) runs a job on an ssh device that is this machine, reached through a private sshd with
# keys of its own on 127.0.0.1, in a network namespace of its own (never the machine's sshd or its
# port 22). The job gives the definition the package that tools/make-package.sh builds and three
# sets of parameters: two programs whose run file goes to a small HTTP server on loopback; a program
# killed by its time limit (listst, which takes 0.8 s) beside a name with a semicolon, whose run
# file cannot reach its upload URL and stays on the device; and one program without an upload URL.
# LAVA's own results must say that each case passed or failed as it should, with the measurements
# in ns of the run file uploaded. The package is purged at the end, and the job's directories on
# the device, the run file kept there, the namespace's sshd and HTTP server go with it.
#   lava_test.sh BUILD_DIR
# Needs root (the device logs in as root and installs the package) and lava-run and sshd
# (./test.sh installs lava-dispatcher and openssh-server); skips with status 77 otherwise, and
# where an rtsuite package is already installed, which the test would replace.
set -euo pipefail
build_dir=$1
sources=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "lava_test: skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root"
for tool in lava-run /usr/sbin/sshd ssh-keygen ip curl git /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done
! dpkg-query -W -f='${Status}' rtsuite 2>/dev/null | grep -q 'install ok installed' ||
  skip "an rtsuite package is installed already"

package=$("$sources/tools/make-package.sh" "$build_dir")
scratch=$(mktemp -d)
job_id=rtsuite-lava-test-$$
runs_directory_was_there=false
[ ! -d /var/tmp/rtsuite-lava ] || runs_directory_was_there=true
cleanup() {
  rm -rf "/lava-$job_id" "/lava-$job_id"-overlay-*.tar.gz
  if dpkg-query -W -f='${Status}' rtsuite 2>/dev/null | grep -q 'install ok installed'; then
    dpkg --purge rtsuite >/dev/null
  fi
  if [ -f "$scratch/kept" ]; then
    xargs -r rm -f <"$scratch/kept"
  fi
  $runs_directory_was_there || rmdir /var/tmp/rtsuite-lava 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The definition as the package ships it, in a git repository of its own as a farm would keep it.
dpkg -x "$package" "$scratch/unpacked"
git init -q "$scratch/definition"
cp "$scratch/unpacked/usr/share/rtsuite/lava/"* "$scratch/definition/"
git -C "$scratch/definition" add .
git -C "$scratch/definition" -c user.name=test -c user.email=test@localhost commit -q -m definition

# The device's sshd: its own host key, the dispatcher's key alone authorised, root by key only.
HOME=$scratch ssh-keygen -q -t ed25519 -N '' -f "$scratch/host_key"
HOME=$scratch ssh-keygen -q -t ed25519 -N '' -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
ssh_port=2222
upload_port=8089
unreachable_port=8090
cat >"$scratch/sshd_config" <<CONFIG
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $scratch/host_key
AuthorizedKeysFile $scratch/authorized_keys
PidFile $scratch/sshd.pid
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
Subsystem sftp /usr/lib/openssh/sftp-server
CONFIG
sed -e "s|@PORT@|$ssh_port|" -e "s|@IDENTITY@|$scratch/client_key|" "$sources/tests/lava/ssh_device.yaml" \
  >"$scratch/device.yaml"
# Inside a network namespace the dispatcher cannot find its own address.
echo "dispatcher_ip: 127.0.0.1" >"$scratch/dispatcher.yaml"

# definition <name> <parameters, as YAML mapping lines>: one use of the shipped definition.
definition() {
  cat <<DEFINITION
    - from: git
      repository: $scratch/definition
      path: rtsuite.yaml
      name: $1
      parameters:
        PACKAGE: $package
        REPEAT: "2"
$2
DEFINITION
}
cat >"$scratch/job.yaml" <<JOB
device_type: ssh
job_name: rtsuite through lava-run
timeouts:
  job: {minutes: 3}
  action: {minutes: 2}
  connection: {minutes: 2}
priority: medium
visibility: public
actions:
- deploy:
    to: ssh
    os: debian
- boot:
    method: ssh
    connection: ssh
    prompts: ['root@']
- test:
    definitions:
$(definition uploaded "        PROGRAMS: semlock,mutexlock
        LABEL: uploaded
        UPLOAD_URL: http://127.0.0.1:$upload_port/run.json")
$(definition failing "        PROGRAMS: \"listst,sem;lock\"
        LABEL: failing
        RUN_OPTIONS: --time-limit 0.1
        UPLOAD_URL: http://127.0.0.1:$unreachable_port/run.json")
$(definition kept "        PROGRAMS: yieldtime
        LABEL: kept")
JOB

# A server that stores what it is sent with PUT, on loopback in the namespace, for at most the job.
cat >"$scratch/upload_server.py" <<'PYTHON'
import http.server, sys
class Store(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        with open(sys.argv[2] + self.path.replace("/", "_"), "wb") as stored:
            stored.write(body)
        self.send_response(201)
        self.end_headers()
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Store).serve_forever()
PYTHON
mkdir "$scratch/uploads"

# In the namespace: loopback up, /run private (sshd's privilege separation directory), the sshd
# and the server started and ended by their process IDs.
cat >"$scratch/in_namespace.sh" <<INSIDE
set -eu
mount -t tmpfs tmpfs /run
mkdir -m 755 /run/sshd
ip link set lo up
/usr/sbin/sshd -f $scratch/sshd_config -E $scratch/sshd.log
timeout 90 /usr/bin/python3 $scratch/upload_server.py $upload_port $scratch/uploads/ 2>$scratch/upload.log &
server=\$!
started=\$(date +%s)
status=0
timeout 120 lava-run --job-id $job_id --output-dir $scratch/output --device $scratch/device.yaml \
  --dispatcher $scratch/dispatcher.yaml $scratch/job.yaml >$scratch/lava.log 2>&1 || status=\$?
echo \$((\$(date +%s) - started)) >$scratch/seconds
kill \$server "\$(cat $scratch/sshd.pid)"
wait \$server || true
exit \$status
INSIDE
unshare --mount --net sh "$scratch/in_namespace.sh" || echo "lava_test: lava-run ended with status $?"

# LAVA's results, and what the uploaded run file says of the same cases.
uploaded_cases=$scratch/uploaded_cases
if [ -f "$scratch/uploads/_run.json" ]; then
  "$scratch/unpacked/usr/bin/rtsuite" export --format lava "$scratch/uploads/_run.json" >"$uploaded_cases"
fi
status=0
/usr/bin/python3 - "$scratch/lava.log" "$uploaded_cases" "$scratch/kept" "$upload_port" <<'PYTHON' || status=$?
import os, sys, yaml
log, uploaded_path, kept_path, port = sys.argv[1:]
results = {}
for line in open(log):
    # Each line is a YAML mapping, its numbers tagged as strings.
    try:
        entry = yaml.safe_load(line)
    except yaml.YAMLError:
        continue
    if isinstance(entry, dict) and entry.get("lvl") == "results":
        results[(entry["msg"]["definition"], entry["msg"]["case"])] = entry["msg"]
problems = []
def case(definition, name):
    found = results.get((definition, name))
    if found is None:
        problems.append("no case %s of %s in LAVA's results" % (name, definition))
    return found or {}
def expect(definition, name, result):
    found = case(definition, name)
    if found and found["result"] != result:
        problems.append("%s of %s: %s, not %s" % (name, definition, found["result"], result))
    return found
uploaded = {}
if os.path.exists(uploaded_path):
    for line in open(uploaded_path):
        name, result, measurement, units = (line.split() + [None, None])[:4]
        uploaded[name] = (result, measurement, units)
else:
    problems.append("no run file was uploaded")
expect("0_uploaded", "rtsuite-install", "pass")
for program in ("semlock", "mutexlock"):
    for name in (program, program + "-p99", program + "-max"):
        found = expect("0_uploaded", name, "pass")
        recorded = (uploaded.get(name) or [None, None])[1]
        if found and (found.get("units") != "ns" or recorded is None or
                      float(recorded) != float(found.get("measurement", "nan"))):
            problems.append("%s: LAVA has %s %s, the uploaded run file %s" % (
                name, found.get("measurement"), found.get("units"), uploaded.get(name)))
reference = expect("0_uploaded", "rtsuite-run-file", "pass")
if reference and reference.get("reference") != "http://127.0.0.1:%s/run.json" % port:
    problems.append("the uploaded run file's reference is %s" % reference.get("reference"))
expect("1_failing", "listst", "fail")
expect("1_failing", "refused-program-2", "fail")
expect("1_failing", "rtsuite-upload", "fail")
expect("2_kept", "yieldtime", "pass")
# Each program's cases lie in the test set of its label.
for definition, name, label in (("0_uploaded", "semlock", "uploaded"), ("1_failing", "listst", "failing"),
                                ("2_kept", "yieldtime", "kept")):
    if case(definition, name).get("set") != label:
        problems.append("%s of %s is not in the test set %s" % (name, definition, label))
with open(kept_path, "w") as kept_list:
    for definition, label in (("1_failing", "failing"), ("2_kept", "kept")):
        kept = expect(definition, "rtsuite-run-file", "pass").get("reference", "")
        if kept.startswith("file:///var/tmp/rtsuite-lava/%s-" % label):
            kept_list.write(kept[len("file://"):] + "\n")
            if not os.path.exists(kept[len("file://"):]):
                problems.append("the run file %s was not kept on the device" % kept)
        else:
            problems.append("%s's kept run file's reference is %r" % (definition, kept))
if ("lava", "job") not in results or results[("lava", "job")]["result"] != "pass":
    problems.append("the job itself did not pass: %s" % results.get(("lava", "job")))
for problem in problems:
    print("lava_test:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
seconds=$(cat "$scratch/seconds" 2>/dev/null || echo "?")
if [ "$status" != 0 ]; then
  echo "lava_test: LAVA's log:" >&2
  grep -E '"lvl": "(results|error|target)"' "$scratch/lava.log" | tail -60 >&2 || true
  exit 1
fi
echo "lava_test: the shipped definition ran through lava-run in $seconds s with the results it must give"
